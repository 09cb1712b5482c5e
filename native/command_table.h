#pragma once
// The composition root of the command bridge: the one place that knows which subsystems
// contribute rows. The bridge itself only knows what a row is and how a call is routed.
#include <string>

#include "bridge/bridge.h"
#include "notify/commands.h"

namespace ovrel {

// The rows every build has, joined from the subsystems in the page's order: node, mining, then
// the relay to model runners.
const CommandTable& command_table();

// The table with `extra` rows (e.g. the shell's own commands) after the common ones.
CommandTable command_table_with(CommandTable extra);

// The desktop's table: the common rows, `notify` over `notifier`, the GPU sensors, then `extra`.
CommandTable command_table_with(CommandTable extra, Notifier notifier);

// dispatch() over command_table().
void dispatch(Env& env, const std::string& name, const json& record, Reply reply);

}  // namespace ovrel
