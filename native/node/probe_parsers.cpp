#include "node/probe_parsers.h"

#include <limits>
#include <vector>

#include "text.h"

namespace ovrel {

namespace {

// The second line of the text without its line ending, or nothing when there is none.
bool second_line(std::string_view text, std::string_view& out) {
    size_t nl = text.find('\n');
    if (nl == std::string_view::npos) return false;
    auto rest = text.substr(nl + 1);
    size_t end = rest.find('\n');
    if (end == std::string_view::npos && rest.empty()) return false;
    out = rest.substr(0, end);
    if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
    return true;
}

bool parse_u64(std::string_view s, std::uint64_t& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        unsigned d = c - '0';
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return false;
        v = v * 10 + d;
    }
    out = v;
    return true;
}

}  // namespace

std::uint32_t count_peers(std::string_view text) {
    // Counting on the raw bytes equals counting on the text with invalid sequences replaced: the
    // needle is plain ASCII, and a replacement never swallows or makes an ASCII byte.
    static constexpr std::string_view kNeedle = "\"address\"";
    std::uint32_t n = 0;
    for (size_t at = text.find(kNeedle); at != std::string_view::npos; at = text.find(kNeedle, at + kNeedle.size()))
        ++n;
    return n;
}

double parse_df_free_gb(std::string_view text) {
    std::string_view line;
    if (!second_line(text, line)) return -1;
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_space(line[i])) ++i;
        size_t start = i;
        while (i < line.size() && !is_space(line[i])) ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    std::uint64_t kib;
    if (fields.size() < 4 || !parse_u64(fields[3], kib)) return -1;
    return static_cast<double>(kib) / 1'000'000.0;
}

}  // namespace ovrel
