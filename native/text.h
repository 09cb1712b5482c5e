#pragma once
// The few text tests the log and tool-output readers share. ASCII only: the logs and tools they
// read write their markers and figures in ASCII.
#include <string_view>

namespace ovrel {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Leading and trailing ASCII whitespace removed.
inline std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

inline bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace ovrel
