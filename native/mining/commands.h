#pragma once
// The mining and local-relay commands the page calls through the bridge.
#include <optional>
#include <string>
#include <vector>

#include "bridge/bridge.h"

namespace ovrel {

void start_solo_miner(Env& env, const std::string& address, Reply reply);
void start_stratum(Env& env, Reply reply);
void mining_status(Env& env, Reply reply);
void start_pool_miner(Env& env, const std::string& engine, const std::vector<std::string>& args, Reply reply);
void stop_pool_miner(Env& env, Reply reply);
void local_http(Env& env, const std::string& method, const std::string& url, const std::string& body,
                const std::optional<std::string>& auth, Reply reply);

}  // namespace ovrel
