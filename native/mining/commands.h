#pragma once
// The mining commands the page calls through the bridge, and their rows of the
// command table.
#include <string>
#include <vector>

#include "bridge/command.h"

namespace ovrel {

// start_solo_miner, stop_miner, start_stratum, stop_stratum, mining_status, start_pool_miner,
// stop_pool_miner, in that order.
CommandTable mining_commands();

void start_solo_miner(Env& env, const std::string& address, Reply reply);
void stop_miner(Env& env, Reply reply);
void start_stratum(Env& env, Reply reply);
void stop_stratum(Env& env, Reply reply);
void mining_status(Env& env, Reply reply);
void start_pool_miner(Env& env, const std::string& engine, const std::vector<std::string>& args, Reply reply);
void stop_pool_miner(Env& env, Reply reply);

}  // namespace ovrel
