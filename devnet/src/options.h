#pragma once
// The devnet's command line.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace devnet {

struct Options {
  std::string data_dir;
  int port = 0;         // explorer and coordinator; 0 = any free port
  int runner_port = 0;  // model-runner stand-in; 0 = any free port
  std::vector<std::pair<std::string, std::uint64_t>> funds;
  std::uint64_t block_ms = 1000;
};

inline constexpr const char* kUsage =
    "usage: ovrel-devnet --data DIR [--port N] [--runner-port N] [--fund ADDRESS=VELK]... [--block-ms N]";

// The options, or the text of what is wrong with the command line.
std::variant<Options, std::string> parse_options(const std::vector<std::string>& args);

}  // namespace devnet
