/*
 * Each command calls its launcher on the calling thread and hands the result to reply before
 * returning, so nothing is left pending. The table's rows take the arguments out by name, convert
 * them to plain C++ values and move reply into the command. The state of the programs lives in
 * env, where the launchers look it up and change it.
 */
#include "mining/commands.h"

#include "mining/launchers.h"

namespace ovrel {

namespace {

std::vector<std::string> string_list(const json& v) { return v.get<std::vector<std::string>>(); }

}  // namespace

void start_solo_miner(Env& env, const std::string& address, Reply reply) { reply(solo_miner_start(env, address)); }
void stop_miner(Env& env, Reply reply) { reply(miner_stop(env)); }
void start_stratum(Env& env, Reply reply) { reply(stratum_start(env)); }
void stop_stratum(Env& env, Reply reply) { reply(stratum_stop(env)); }
void mining_status(Env& env, Reply reply) { reply(Answer::success(mining_status_record(env))); }
// An engine of nothing but blanks is answered with kNoEngine even while a pool miner runs, since
// that check comes before the slot's.
void start_pool_miner(Env& env, const std::string& engine, const std::vector<std::string>& args, Reply reply) {
    reply(pool_miner_start(env, engine, args));
}
void stop_pool_miner(Env& env, Reply reply) { reply(pool_miner_stop(env)); }

CommandTable mining_commands() {
    using A = ArgType;
    return {
        {"start_solo_miner", {{"address", A::String}},
         [](Env& e, const Args& a, Reply r) { start_solo_miner(e, a["address"].get<std::string>(), std::move(r)); }},
        {"stop_miner", {}, [](Env& e, const Args&, Reply r) { stop_miner(e, std::move(r)); }},
        {"start_stratum", {}, [](Env& e, const Args&, Reply r) { start_stratum(e, std::move(r)); }},
        {"stop_stratum", {}, [](Env& e, const Args&, Reply r) { stop_stratum(e, std::move(r)); }},
        {"mining_status", {}, [](Env& e, const Args&, Reply r) { mining_status(e, std::move(r)); }},
        {"start_pool_miner", {{"engine", A::String}, {"args", A::StringList}},
         [](Env& e, const Args& a, Reply r) {
             // Both keys must match the names declared in this row.
             start_pool_miner(e, a["engine"].get<std::string>(), string_list(a["args"]), std::move(r));
         }},
        {"stop_pool_miner", {}, [](Env& e, const Args&, Reply r) { stop_pool_miner(e, std::move(r)); }},
    };
}

}  // namespace ovrel
