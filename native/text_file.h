#pragma once
// Whole text files the user names in a save or open dialog: a history export, a label file.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace ovrel {

// The largest file the page may open: label files are small, and the page holds the whole text.
inline constexpr std::size_t kTextFileMax = 16u * 1024u * 1024u;

// Writes `text` to `path` in full or not at all: into a file beside it, then renamed over it, so
// a failed write never leaves half a file where the user's old one was. Readable by the user only:
// a history and its labels tell what the wallet holds. Answers the error text, or nothing.
std::optional<std::string> write_text_file(const std::filesystem::path& path, std::string_view text);

// The text of the regular file at `path`, at most `max_bytes` long and valid UTF-8.
Result<std::string> read_text_file(const std::filesystem::path& path, std::size_t max_bytes = kTextFileMax);

}  // namespace ovrel
