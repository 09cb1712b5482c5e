#pragma once
// The command table between the page and the native layer. Plain C++: the shell only carries a
// name, a JSON argument record and a reply; everything else is here, testable without a window.
#include <string>

#include "bridge/command.h"

namespace ovrel {

// The rows every build has, joined from the subsystems in the page's order: node, then mining.
const CommandTable& command_table();

// The table with `extra` rows (e.g. the shell's own commands) after the common ones.
CommandTable command_table_with(CommandTable extra);

// Takes the declared inputs in order; the first one that cannot be taken decides the error.
Result<Args> extract_args(const CommandDef& def, const json& record);

// Routes one call through `table`. Answers "Command {name} not found" for names outside it.
void dispatch(const CommandTable& table, Env& env, const std::string& name, const json& record, Reply reply);

// The same over command_table().
void dispatch(Env& env, const std::string& name, const json& record, Reply reply);

}  // namespace ovrel
