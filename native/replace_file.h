#pragma once
// Replacing a small file whole: its new text goes into a fresh file beside it, created
// exclusively, and is renamed over the old one. A failed write never leaves half a file at the
// name, and a link planted at a temporary name is never written through.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ovrel {

// Writes `text` to `path` in full or not at all, readable by the user only. Answers the error
// text, or nothing.
std::optional<std::string> replace_file(const std::filesystem::path& path, std::string_view text);

}  // namespace ovrel
