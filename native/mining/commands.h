#pragma once
// The mining and local-relay commands the page calls through the bridge, and their rows of the
// command table.
#include <optional>
#include <string>
#include <vector>

#include "bridge/command.h"

namespace ovrel {

// start_solo_miner, stop_miner, start_stratum, stop_stratum, mining_status, start_pool_miner,
// stop_pool_miner, local_http, in that order.
CommandTable mining_commands();

void start_solo_miner(Env& env, const std::string& address, Reply reply);
void stop_miner(Env& env, Reply reply);
void start_stratum(Env& env, Reply reply);
void stop_stratum(Env& env, Reply reply);
void mining_status(Env& env, Reply reply);
void start_pool_miner(Env& env, const std::string& engine, const std::vector<std::string>& args, Reply reply);
void stop_pool_miner(Env& env, Reply reply);
void local_http(Env& env, const std::string& method, const std::string& url, const std::string& body,
                const std::optional<std::string>& auth, Reply reply);

}  // namespace ovrel
