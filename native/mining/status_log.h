#pragma once
// What the mining programs report in their logs: pure readers, text in, figures out. Each walks
// the lines from the newest upward and the first line it recognises decides.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovrel {

inline constexpr const char* kNoHashrate = "0 H/s";

struct StratumStats {
    std::string hashrate = kNoHashrate;
    std::uint32_t workers = 0;
    std::uint32_t blocks = 0;

    bool operator==(const StratumStats&) const = default;
};

// The bridge's statistics table: the newest totals row (blank first column, at least four
// columns, a rate ending in "/s |") gives the hash rate and the blocks found; the rig rows
// directly above it, up to the table's header or frame, give the number of rigs.
StratumStats parse_stratum_stats(std::string_view text);

// A pool engine's newest speed report: the three words that begin at "speed" (any case), and a
// rate unit that follows the third word's figure ("Speed (15s): 95.52 Mh/s").
std::optional<std::string> parse_pool_speed(std::string_view text);

// The solo miner's newest "hash rate is ..." report.
std::optional<std::string> parse_miner_rate(std::string_view text);

// The blocks the solo miner says it found: the newest "... blocks found: N" total (any case),
// plus any "found block" lines printed after it; without a total, the number of "found block"
// lines. The window may hold none of them: the page keeps the highest count of a run.
std::uint32_t parse_miner_blocks(std::string_view text);

// An unsigned 32-bit decimal: digits with one optional leading "+"; anything else reads 0.
std::uint32_t parse_block_count(std::string_view text);

}  // namespace ovrel
