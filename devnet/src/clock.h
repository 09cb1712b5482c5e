#pragma once
// Wall-clock time in milliseconds since the epoch: the unit of every timestamp the devnet and its
// stand-in programs keep or report.
#include <chrono>
#include <cstdint>

namespace devnet {

inline std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace devnet
