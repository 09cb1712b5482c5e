#include "mining/status_log.h"

#include <vector>

#include "mining/log_lines.h"

namespace ovrel {

namespace {

constexpr std::string_view kMinerMarker = "hash rate is ";

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Byte offset of the first "speed" in any ASCII letter case. Comparing bytes, never a lowered
// copy of the line, keeps the offset valid for the line itself whatever else it holds.
size_t find_speed(std::string_view line) {
    constexpr std::string_view word = "speed";
    for (size_t i = 0; i + word.size() <= line.size(); ++i) {
        size_t k = 0;
        while (k < word.size() && lower(line[i + k]) == word[k]) ++k;
        if (k == word.size()) return i;
    }
    return std::string_view::npos;
}

}  // namespace

std::uint32_t parse_block_count(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return 0;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        if (n > 0xFFFFFFFFull) return 0;
    }
    return static_cast<std::uint32_t>(n);
}

StratumStats parse_stratum_stats(std::string_view text) {
    StratumStats out;
    auto lines = lines_of(text);
    for (size_t i = lines.size(); i-- > 0;) {
        auto line = lines[i];
        if (!has(line, kRigRowMarker)) continue;
        auto cols = columns(line);
        if (cols.size() < 4 || !trim(cols[0]).empty()) continue;

        out.hashrate = std::string(trim(cols[1]));
        out.blocks = parse_block_count(trim(cols[3]));
        // Rig rows sit right above their totals row; the table's header or frame fences off
        // anything older, such as the rows of an earlier table.
        for (size_t j = i; j-- > 0;) {
            if (rig_row(lines[j]))
                ++out.workers;
            else if (has(lines[j], kTableHeaderMarker) || has(lines[j], kTableFrameMarker))
                break;
        }
        return out;
    }
    return out;
}

std::optional<std::string> parse_pool_speed(std::string_view text) {
    auto lines = lines_of(text);
    for (size_t i = lines.size(); i-- > 0;) {
        size_t at = find_speed(lines[i]);
        if (at == std::string_view::npos) continue;
        auto rest = lines[i].substr(at);
        std::string out;
        int words = 0;
        size_t p = 0;
        while (words < 3) {
            while (p < rest.size() && is_space(rest[p])) ++p;
            if (p == rest.size()) break;
            size_t q = p;
            while (q < rest.size() && !is_space(rest[q])) ++q;
            if (words++ > 0) out += ' ';
            out.append(rest.substr(p, q - p));
            p = q;
        }
        return out;
    }
    return std::nullopt;
}

std::optional<std::string> parse_miner_rate(std::string_view text) {
    auto lines = lines_of(text);
    for (size_t i = lines.size(); i-- > 0;) {
        size_t at = lines[i].find(kMinerMarker);
        if (at == std::string_view::npos) continue;
        return std::string(trim(lines[i].substr(at + kMinerMarker.size())));
    }
    return std::nullopt;
}

}  // namespace ovrel
