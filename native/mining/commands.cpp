#include "mining/commands.h"

namespace ovrel {

namespace {
Answer not_yet(const char* what) { return Answer::failure(std::string(what) + " is not available in this build"); }
}  // namespace

void start_solo_miner(Env&, const std::string&, Reply reply) { reply(not_yet("start_solo_miner")); }
void start_stratum(Env&, Reply reply) { reply(not_yet("start_stratum")); }
void mining_status(Env&, Reply reply) { reply(not_yet("mining_status")); }
void start_pool_miner(Env&, const std::string&, const std::vector<std::string>&, Reply reply) {
    reply(not_yet("start_pool_miner"));
}
// The pool slot is ours to clear even before pool mining exists: stopping never fails.
void stop_pool_miner(Env& env, Reply reply) {
    kill(env.procs.pool);
    reply(Answer::success("stopped"));
}
void local_http(Env&, const std::string&, const std::string&, const std::string&, const std::optional<std::string>&,
                Reply reply) {
    reply(not_yet("local_http"));
}

}  // namespace ovrel
