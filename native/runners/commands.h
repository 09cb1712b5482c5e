#pragma once
// The command that relays the page's requests to the user's local model runner, and its row of
// the command table.
#include <optional>
#include <string>

#include "bridge/command.h"

namespace ovrel {

// local_http.
CommandTable runner_commands();

void local_http(Env& env, const std::string& method, const std::string& url, const std::string& body,
                const std::optional<std::string>& auth, Reply reply);

}  // namespace ovrel
