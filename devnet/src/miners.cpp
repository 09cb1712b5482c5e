/*
 * Keeps one entry per miner id, refreshed by each report. An entry is never erased: one gone
 * silent too long is merely skipped for rewards and in the hash rate sum, and keeps its block
 * count.
 */
#include "miners.h"

namespace devnet {

void Miners::heard(const std::string& id, const std::string& address, double hashrate, std::uint64_t now_ms) {
  Miner& m = miners_[id];
  m.address = address;
  m.hashrate = hashrate > 0 ? hashrate : 0;
  m.last_ms = now_ms;
}

std::optional<Miners::Winner> Miners::take_turn(std::uint64_t now_ms) {
  // The first active miner after the last winner, in id order, wrapping around.
  auto start = miners_.upper_bound(last_winner_);
  // Pass 0 covers the ids after the last winner, pass 1 the rest up to and including it, so a lone
  // active miner wins again.
  for (int pass = 0; pass < 2; ++pass) {
    for (auto it = pass == 0 ? start : miners_.begin(); it != (pass == 0 ? miners_.end() : start); ++it) {
      if (!active(it->second, now_ms)) continue;
      last_winner_ = it->first;
      it->second.blocks += 1;
      return Winner{it->first, it->second.address};
    }
  }
  return std::nullopt;
}

std::uint64_t Miners::blocks(const std::string& id) const {
  auto it = miners_.find(id);
  return it == miners_.end() ? 0 : it->second.blocks;
}

double Miners::hashrate(std::uint64_t now_ms) const {
  double sum = 0;
  for (const auto& [id, m] : miners_)
    if (active(m, now_ms)) sum += m.hashrate;
  return sum;
}

}  // namespace devnet
