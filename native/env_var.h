#pragma once
// The one reader of the process environment. An empty variable counts as unset: a shell line
// such as `OVREL_API= ovrel-desktop` means "no override", not "an empty address".
namespace ovrel {

// The variable's value, or nullptr when it is unset or empty.
const char* env_value(const char* name);

}  // namespace ovrel
