#pragma once
// What the stand-in programs share: timestamped log lines, a honest hashing loop, small HTTP calls
// and host:port parsing. They are development tools for the devnet, never shipped with the app.
#include <atomic>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "clock.h"

namespace standin {

// One line to stdout with a timestamp and level, flushed at once: the app reads logs while they grow.
void log(const char* level, const std::string& line);
inline void info(const std::string& line) { log("INF", line); }
inline void warn(const std::string& line) { log("WRN", line); }

struct HostPort {
  std::string host;
  int port = 0;
};
// "host:port", ":port" (any host: loopback here) or "localhost:port".
std::optional<HostPort> parse_host_port(const std::string& text);

// GET or POST of JSON; nothing when the peer cannot be reached or does not answer JSON.
struct HttpAnswer {
  int status = 0;
  nlohmann::json body;
};
std::optional<HttpAnswer> http_get(const HostPort& to, const std::string& path);
std::optional<HttpAnswer> http_post(const HostPort& to, const std::string& path, const nlohmann::json& body);
// The devnet's explorer/coordinator address from OVREL_DEVNET_URL ("http://127.0.0.1:P").
std::optional<HostPort> devnet_from_env();

// Real work, hashing block-header-like data with BLAKE2b on one thread at the lowest CPU priority,
// so the figure it reports is what this machine does.
class Hasher {
 public:
  Hasher();
  ~Hasher();
  void set_running(bool on) { running_ = on; }
  // Hashes per second since the last call.
  double take_rate();

 private:
  void loop();
  std::atomic<bool> running_{false}, stop_{false};
  std::atomic<std::uint64_t> hashes_{0};
  std::uint64_t last_hashes_ = 0;
  std::int64_t last_ns_ = 0;
  std::thread thread_;
};

// "12.34 Khash/s" style (solo miner) or "12.34KH/s" style (bridge tables).
std::string rate_text(double per_second, const char* unit_suffix, bool space);

using devnet::now_ms;

}  // namespace standin
