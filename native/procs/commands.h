#pragma once
// What the registry tells the page about its programs beyond the status polls: how the last one
// in a role ended, and what it printed last.
#include <string>

#include "bridge/command.h"
#include "procs/procs.h"

namespace ovrel {

// program_end.
CommandTable procs_commands();

// The end report of a role ("node", "miner", "stratum", "pool"):
//   {"ended":true,"exitStatus":1,"lines":["...","...","..."],"signal":null}
// `ended` is false while no end was seen since the last start or stop; `lines` are the last
// three lines of the role's log, read before a new start empties it.
json end_report(const std::optional<ChildEnd>& end, const std::string& log_text, bool cut);

void program_end(Env& env, const std::string& role, Reply reply);

}  // namespace ovrel
