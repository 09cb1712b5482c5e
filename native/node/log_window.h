#pragma once
// The end of a role's log as text. A byte window cut from a growing log usually starts inside
// some line and may start inside a multi-byte character; the reader needs the text after that.
#include <cstdint>
#include <string>

#include "app.h"

namespace ovrel {

// The window's bytes as text. When the window was cut from a longer file (`cut`), up to three
// leading continuation bytes are the tail of a character that began before the window and are
// dropped. Anything else that is not valid UTF-8 makes the whole window read as "".
std::string window_text(std::string bytes, bool cut);

// At most the last `max_bytes` of logs/<log>.log, read with window_text; "" when the log is
// missing or unreadable.
std::string read_log_window(const App& app, const std::string& log, std::uint64_t max_bytes);

}  // namespace ovrel
