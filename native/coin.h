#pragma once
// Facts of the coin's network that more than one native part relies on; one home each.
#include <string_view>

namespace ovrel {

// Every address on the network starts with this, the colon included.
inline constexpr std::string_view kAddressPrefix = "ovrel:";

// Where the local stratum bridge waits for rigs.
inline constexpr int kStratumPort = 5555;

// The local node's RPC endpoint: the daemon listens there, the miner and control tool call it.
inline constexpr const char* kNodeRpc = "127.0.0.1:22110";

}  // namespace ovrel
