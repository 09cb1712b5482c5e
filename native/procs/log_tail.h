#pragma once
// The end of a role's log. The one reader of log files: it cuts the last bytes off a log that a
// child may still be writing; the two text forms below differ only in how they treat a window
// that starts inside a character.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app.h"

namespace ovrel {

struct LogWindow {
    std::string bytes;
    bool cut = false;  // the file was longer than the window
};

// At most the last `max_bytes` of the file as it is now; nothing when it cannot be read.
std::optional<LogWindow> read_log_bytes(const std::filesystem::path& file, std::uint64_t max_bytes);

// At most the last `max_bytes` of logs/<log>.log when they are valid UTF-8 as cut, else "";
// "" also when the log is missing or unreadable.
std::string tail(const App& app, const std::string& log, std::uint64_t max_bytes);

// The window's bytes as text. When the window was cut from a longer file (`cut`), up to three
// leading continuation bytes are the tail of a character that began before the window and are
// dropped. Anything else that is not valid UTF-8 makes the whole window read as "".
std::string window_text(std::string bytes, bool cut);

// Like `tail`, but read with window_text: a cut through the first character costs only that
// character.
std::string read_log_window(const App& app, const std::string& log, std::uint64_t max_bytes);

// The last `n` lines of a text that hold more than white space, oldest first, without their line
// ends. When `cut`, the first line is a fragment of an older one and is left out.
std::vector<std::string> last_lines(std::string_view text, bool cut, std::size_t n);

}  // namespace ovrel
