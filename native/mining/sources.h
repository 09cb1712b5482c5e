#pragma once
// Each mining program's own figures: the solo miner ("miner"), the pool engine ("pool") and the
// stratum bridge ("stratum"), each read from its own log while it runs. The status's one
// hash-rate text still follows its priority (bridge, then engine, then solo miner); these keep
// the others from vanishing behind it.
//
// As JSON (members in alphabetical order, like the rest of the status):
//   {"miner":  {"blocks":2,"hashrate":"12.34 Khash/s","running":true},
//    "pool":   {"hashrate":"Speed (15s): 95.52 Mh/s","running":true},
//    "stratum":{"hashrate":"2.50GH/s","headers":["acc/stl/inv","blocks","uptime"],
//               "rigs":[{"columns":{"acc/stl/inv":"120/0/0","blocks":"2","uptime":"1h2m"},
//                        "hashrate":"1.25GH/s","worker":"rig-a"}],
//               "running":true}}
// A program that does not run, or has printed no figure yet, reads "0 H/s" (and no rigs).
#include <cstdint>
#include <string>
#include <string_view>

#include "app.h"
#include "bridge/command.h"
#include "mining/rig_table.h"
#include "mining/status_log.h"

namespace ovrel {

struct Source {
    bool running = false;
    std::string hashrate = kNoHashrate;
    std::uint32_t blocks = 0;  // blocks found, as the solo miner reports them; 0 for a pool engine

    bool operator==(const Source&) const = default;
};

struct StratumSource {
    bool running = false;
    StratumStats stats;  // the totals row: the bridge's hash rate, rig count and blocks found
    RigTable table;

    bool operator==(const StratumSource&) const = default;
};

struct MiningSources {
    Source miner;
    Source pool;
    StratumSource stratum;

    bool operator==(const MiningSources&) const = default;
};

// A running program's figures from the end of its log.
Source miner_source(std::string_view log);
Source pool_source(std::string_view log);
StratumSource stratum_source(std::string_view log, bool cut);

// The status's own figures: the bridge's while it runs, else the pool engine's, else the solo
// miner's; the defaults when none runs. Blocks found add up over every running source: the
// bridge's rigs and the solo miner find blocks of their own.
StratumStats headline(const MiningSources& sources);

json sources_json(const MiningSources& sources);

// Reads the log of each program that runs, each within its own window; a stopped program's log
// is not read.
MiningSources read_sources(const App& app, bool miner, bool stratum, bool pool);

}  // namespace ovrel
