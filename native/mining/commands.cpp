#include "mining/commands.h"

#include "mining/local_http.h"

namespace ovrel {

namespace {

Answer not_yet(const char* what) { return Answer::failure(std::string(what) + " is not available in this build"); }

std::vector<std::string> string_list(const json& v) { return v.get<std::vector<std::string>>(); }

std::optional<std::string> opt_string(const json& v) {
    if (v.is_null()) return std::nullopt;
    return v.get<std::string>();
}

}  // namespace

void start_solo_miner(Env&, const std::string&, Reply reply) { reply(not_yet("start_solo_miner")); }

// The stops never wait for the process to end and never fail, whether the slot held one or not.
void stop_miner(Env& env, Reply reply) {
    kill(env.procs.miner);
    reply(Answer::success("stopped"));
}

void start_stratum(Env&, Reply reply) { reply(not_yet("start_stratum")); }

void stop_stratum(Env& env, Reply reply) {
    kill(env.procs.stratum);
    reply(Answer::success("stopped"));
}

void mining_status(Env&, Reply reply) { reply(not_yet("mining_status")); }
void start_pool_miner(Env&, const std::string&, const std::vector<std::string>&, Reply reply) {
    reply(not_yet("start_pool_miner"));
}
// The pool slot is ours to clear even before pool mining exists: stopping never fails.
void stop_pool_miner(Env& env, Reply reply) {
    kill(env.procs.pool);
    reply(Answer::success("stopped"));
}
void local_http(Env& env, const std::string& method, const std::string& url, const std::string& body,
                const std::optional<std::string>& auth, Reply reply) {
    relay_http(env, HttpRequest{method, url, body, auth}, std::move(reply));
}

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
             start_pool_miner(e, a["engine"].get<std::string>(), string_list(a["args"]), std::move(r));
         }},
        {"stop_pool_miner", {}, [](Env& e, const Args&, Reply r) { stop_pool_miner(e, std::move(r)); }},
        {"local_http",
         {{"method", A::String}, {"url", A::String}, {"body", A::String}, {"auth", A::OptString}},
         [](Env& e, const Args& a, Reply r) {
             local_http(e, a["method"].get<std::string>(), a["url"].get<std::string>(),
                        a["body"].get<std::string>(), opt_string(a["auth"]), std::move(r));
         }},
    };
}

}  // namespace ovrel
