#pragma once
// What the node daemon is handed in each mode: its data folder and its command line.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ovrel {

inline constexpr const char* kNodeRpc = "127.0.0.1:22110";
inline constexpr const char* kNodeP2p = "0.0.0.0:22111";

enum class NodeKind { Local, PublicPruned, PublicArchival };

// "local", "public-pruned", "public-archival": the mode texts the page reads back.
const char* mode_text(NodeKind kind);

// The node's data folder below the application data folder. A local node and a public pruned
// node share one, so switching between them keeps the synced chain.
std::filesystem::path data_folder(const std::filesystem::path& app_data, NodeKind kind);

// Four decimal octets 0..255, no signs, no leading zeros, nothing around them.
bool is_dotted_quad(std::string_view text);

// The daemon's arguments in the order it is given them. `public_address` is what the
// what-is-my-IP probe answered; it becomes --externalip= only when it is an IPv4 address.
// `archival` adds --archival in every kind (a local node may keep archival data too).
std::vector<std::string> daemon_args(const std::filesystem::path& data_dir, NodeKind kind, bool archival,
                                     std::string_view public_address = {});

}  // namespace ovrel
