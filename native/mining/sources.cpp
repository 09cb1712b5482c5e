#include "mining/sources.h"

#include <algorithm>

#include "procs/log_tail.h"
#include "procs/procs.h"

namespace ovrel {

namespace {

// How much of each log is read: the bridge's table is tall, the miners' reports short.
constexpr std::uint64_t kStratumWindow = 8000;
constexpr std::uint64_t kPoolWindow = 3000;
constexpr std::uint64_t kMinerWindow = 3000;

struct Window {
    std::string text;
    bool cut = false;
};

// The end of a role's log as text; a log that is missing or unreadable reads as empty.
Window window_of(const App& app, const std::string& log, std::uint64_t max_bytes) {
    auto path = logpath(app, log);
    if (!path) return {};
    auto w = read_log_bytes(*path, max_bytes);
    if (!w) return {};
    return {window_text(std::move(w->bytes), w->cut), w->cut};
}

json source_json(const Source& s) { return {{"hashrate", s.hashrate}, {"running", s.running}}; }

// Only the solo miner reports blocks of its own; a pool engine's blocks are the pool's.
json miner_json(const Source& s) {
    return {{"blocks", s.blocks}, {"hashrate", s.hashrate}, {"running", s.running}};
}

json rig_json(const Rig& r) { return {{"columns", r.columns}, {"hashrate", r.hashrate}, {"worker", r.worker}}; }

json stratum_json(const StratumSource& s) {
    json rigs = json::array();
    for (const auto& r : s.table.rigs) rigs.push_back(rig_json(r));
    return {{"headers", s.table.headers}, {"hashrate", s.stats.hashrate}, {"rigs", std::move(rigs)},
            {"running", s.running}};
}

}  // namespace

Source miner_source(std::string_view log) {
    Source s{true};
    if (auto rate = parse_miner_rate(log)) s.hashrate = *rate;
    s.blocks = parse_miner_blocks(log);
    return s;
}

Source pool_source(std::string_view log) {
    Source s{true};
    if (auto rate = parse_pool_speed(log)) s.hashrate = *rate;
    return s;
}

StratumSource stratum_source(std::string_view log, bool cut) {
    return {true, parse_stratum_stats(log), parse_rig_table(log, cut)};
}

StratumStats headline(const MiningSources& s) {
    // The rigs' figures first: while the bridge runs they are what the mining card shows.
    StratumStats out;
    if (s.stratum.running)
        out = s.stratum.stats;
    else if (s.pool.running)
        out = {s.pool.hashrate};
    else if (s.miner.running)
        out = {s.miner.hashrate};
    if (s.miner.running) {
        const std::uint64_t sum = std::uint64_t{out.blocks} + s.miner.blocks;
        out.blocks = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, 0xFFFFFFFFu));
    }
    return out;
}

json sources_json(const MiningSources& s) {
    return {{"miner", miner_json(s.miner)}, {"pool", source_json(s.pool)}, {"stratum", stratum_json(s.stratum)}};
}

MiningSources read_sources(const App& app, bool miner, bool stratum, bool pool) {
    MiningSources out;
    if (miner) out.miner = miner_source(window_of(app, "miner", kMinerWindow).text);
    if (pool) out.pool = pool_source(window_of(app, "pool", kPoolWindow).text);
    if (stratum) {
        auto w = window_of(app, "stratum", kStratumWindow);
        out.stratum = stratum_source(w.text, w.cut);
    }
    return out;
}

}  // namespace ovrel
