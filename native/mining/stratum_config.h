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
std::string stratum_config_text();

std::filesystem::path stratum_dir(const std::filesystem::path& app_data);

// Creates the folder if needed and writes config.yaml whole, replacing what was there. Answers
// the file error's text, or nothing on success.
std::optional<std::string> write_stratum_config(const std::filesystem::path& dir);

}  // namespace ovrel
