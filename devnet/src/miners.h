#pragma once
// The miners and rigs the devnet hears from. Each block's reward goes to one of those heard from
// recently, taking turns, so a rig on the bridge and a solo miner both find blocks. Not thread-safe.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace devnet {

class Miners {
 public:
  explicit Miners(std::uint64_t active_ms) : active_ms_(active_ms) {}

  void heard(const std::string& id, const std::string& address, double hashrate, std::uint64_t now_ms);
  // The miner whose turn it is among the active ones; its count of blocks goes up by one.
  struct Winner {
    std::string id, address;
  };
  std::optional<Winner> take_turn(std::uint64_t now_ms);
  std::uint64_t blocks(const std::string& id) const;
  double hashrate(std::uint64_t now_ms) const;  // sum over the active miners, hashes per second

 private:
  struct Miner {
    std::string address;
    double hashrate = 0;
    std::uint64_t last_ms = 0;
    std::uint64_t blocks = 0;
  };
  bool active(const Miner& m, std::uint64_t now_ms) const { return now_ms - m.last_ms <= active_ms_; }
  std::uint64_t active_ms_;
  std::map<std::string, Miner> miners_;
  std::string last_winner_;
};

}  // namespace devnet
