#pragma once
// Routing a call between the page and the native layer. Plain C++: the shell only carries a
// name, a JSON argument record and a reply; everything else is here, testable without a window.
// Which rows make up the table is decided where the program is put together (command_table.h).
#include <string>

#include "bridge/command.h"

namespace ovrel {

// Takes the declared inputs in order; the first one that cannot be taken decides the error.
Result<Args> extract_args(const CommandDef& def, const json& record);

// Routes one call through `table`. Answers "Command {name} not found" for names outside it.
void dispatch(const CommandTable& table, Env& env, const std::string& name, const json& record, Reply reply);

}  // namespace ovrel
