#pragma once
// Starting and stopping the three mining programs, and what they report. Each program has its
// own slot in Procs and its own log; a start answers "running" while the slot is occupied,
// which lasts until a stop or until mining_status finds the program gone.
#include <string>
#include <vector>

#include "bridge/command.h"

namespace ovrel {

inline constexpr const char* kBadSoloAddress = "enter a valid ovrel: address";
inline constexpr const char* kNoEngine = "choose your mining engine (miner .exe)";

Answer solo_miner_start(Env& env, const std::string& address);
Answer stratum_start(Env& env);
Answer pool_miner_start(Env& env, const std::string& engine, const std::vector<std::string>& args);
Answer miner_stop(Env& env);
Answer stratum_stop(Env& env);
Answer pool_miner_stop(Env& env);

// {blocks, hashrate, miner, sources, stratum, workers} (sources: see sources.h); frees the slots
// of programs that have ended.
json mining_status_record(Env& env);

}  // namespace ovrel
