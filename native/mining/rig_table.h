#pragma once
// The rigs of the stratum bridge's newest statistics table: pure, text in, rows out.
//
// The table, as the bridge prints it:
//   ==========================================================
//     worker name     | avg hashrate |  acc/stl/inv |  blocks |  uptime
//   ----------------------------------------------------------
//     rig1            |    209.30GH/s |       12/0/0 |       0 | 0:01:02
//                     |    418.61GH/s |       24/0/0 |       0 |
//   ==========================================================
// A rig's first column is its worker name and its second its hash rate; every further column is
// named by the header row's text above it.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ovrel {

struct Rig {
    std::string worker;
    std::string hashrate;
    // The other columns, keyed by their header text as printed, trimmed (case kept: the page shows
    // them as headings). A cell with no header text above it has no name and is left out.
    std::map<std::string, std::string> columns;

    bool operator==(const Rig&) const = default;
};

struct RigTable {
    // The names of the other columns in the order the table prints them; empty when the table's
    // header row is not in the text.
    std::vector<std::string> headers;
    // Top to bottom, as printed.
    std::vector<Rig> rigs;

    bool operator==(const RigTable&) const = default;
};

// The rig rows above the newest totals row, found as the rig count of the status finds them:
// upward to the table's header ("worker name") or frame ("====") line, passing over anything
// else. `cut` says the text is the end of a longer log: its first line may then be the tail of
// a row, so it is never taken as a rig (its worker name could be cut short).
RigTable parse_rig_table(std::string_view text, bool cut);

}  // namespace ovrel
