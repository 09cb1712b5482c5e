#pragma once
// What the node daemon is handed in each mode: its data folder and its command line.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "coin.h"

namespace ovrel {

inline constexpr const char* kNodeP2p = "0.0.0.0:22111";

// How a daemon runs, as one value: whether peers can reach it, and whether it keeps the whole
// history. Every combination is a real mode (a local node may keep archival data too).
struct NodeMode {
    bool is_public = false;
    bool archival = false;

    bool operator==(const NodeMode&) const = default;
};

// "local", "public-pruned", "public-archival": the mode texts the page reads back. A local node
// reads "local" whether it keeps archival data or not.
const char* mode_text(NodeMode mode);

// The node's data folder below the application data folder. A local node and a public pruned
// node share one, so switching between them keeps the synced chain; a local archival node
// stays in that shared folder too.
std::filesystem::path data_folder(const std::filesystem::path& app_data, NodeMode mode);

// Four decimal octets 0..255, no signs, no leading zeros, nothing around them.
bool is_dotted_quad(std::string_view text);

// The daemon's arguments in the order it is given them. `public_address` is what the
// what-is-my-IP probe answered; it becomes --externalip= only for a public node and only when it
// is an IPv4 address. An archival mode adds --archival.
std::vector<std::string> daemon_args(const std::filesystem::path& data_dir, NodeMode mode,
                                     std::string_view public_address = {});

}  // namespace ovrel
