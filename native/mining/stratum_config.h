#pragma once
// The stratum bridge's working folder and the configuration it reads from there.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ovrel {

// The bridge listens for rigs on every interface, talks to the local node's RPC port, prints
// the statistics table the status reader parses, and keeps no log file of its own (its output
// reaches logs/stratum.log).
inline constexpr std::string_view kStratumConfig =
    "stratum_port: :5555\n"
    "ovreld_address: localhost:22110\n"
    "min_share_diff: 4\n"
    "extranonce_size: 2\n"
    "print_stats: true\n"
    "log_to_file: false\n";

std::filesystem::path stratum_dir(const std::filesystem::path& app_data);

// Creates the folder if needed and writes config.yaml whole, replacing what was there. Answers
// the file error's text, or nothing on success.
std::optional<std::string> write_stratum_config(const std::filesystem::path& dir);

}  // namespace ovrel
