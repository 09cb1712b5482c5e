#include "mining/status_log.h"

#include <algorithm>
#include <vector>

#include "mining/log_lines.h"

namespace ovrel {

namespace {

constexpr std::string_view kMinerMarker = "hash rate is ";

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Byte offset of the first `word` (written in lower case) in any ASCII letter case. Comparing
// bytes, never a lowered copy of the line, keeps the offset valid for the line itself whatever
// else it holds.
size_t find_any_case(std::string_view line, std::string_view word) {
    for (size_t i = 0; i + word.size() <= line.size(); ++i) {
        size_t k = 0;
        while (k < word.size() && lower(line[i + k]) == word[k]) ++k;
        if (k == word.size()) return i;
    }
    return std::string_view::npos;
}

size_t find_speed(std::string_view line) { return find_any_case(line, "speed"); }

bool same_any_case(std::string_view a, std::string_view lower_word) {
    return a.size() == lower_word.size() && find_any_case(a, lower_word) == 0;
}

// A rate unit as engines print it after the figure: "H/s", "kH/s", "Mh/s", "GH/s", "khash/s",
// "MHashes/s", in any letter case.
bool rate_unit(std::string_view w) {
    if (w.size() < 3 || w.substr(w.size() - 2) != "/s") return false;
    w.remove_suffix(2);
    if (!w.empty() && std::string_view("kmgtpe").find(lower(w.front())) != std::string_view::npos && w.size() > 1)
        w.remove_prefix(1);
    return same_any_case(w, "h") || same_any_case(w, "hash") || same_any_case(w, "hashes");
}

// "GH/s," in "1.25 GH/s, accepted 4".
std::string_view without_trailing_punctuation(std::string_view w) {
    while (!w.empty() && (w.back() == ',' || w.back() == ';' || w.back() == '.')) w.remove_suffix(1);
    return w;
}

bool ends_in_digit(std::string_view w) { return !w.empty() && w.back() >= '0' && w.back() <= '9'; }

// The words of a text, split at runs of white space.
std::vector<std::string_view> words_of(std::string_view rest) {
    std::vector<std::string_view> out;
    size_t p = 0;
    for (;;) {
        while (p < rest.size() && is_space(rest[p])) ++p;
        if (p == rest.size()) return out;
        size_t q = p;
        while (q < rest.size() && !is_space(rest[q])) ++q;
        out.push_back(rest.substr(p, q - p));
        p = q;
    }
}

constexpr std::string_view kFoundBlock = "found block";
constexpr std::string_view kBlocksFound = "blocks found:";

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
        auto words = words_of(lines[i].substr(at));
        // Three words from the match; a unit printed right after a figure stays with it
        // ("Speed (15s): 95.52 Mh/s"), so the rate keeps its scale.
        size_t take = std::min<size_t>(words.size(), 3);
        std::string out;
        for (size_t k = 0; k < take; ++k) {
            if (k > 0) out += ' ';
            out.append(words[k]);
        }
        if (take == 3 && words.size() > 3 && ends_in_digit(words[2])) {
            auto unit = without_trailing_punctuation(words[3]);
            if (rate_unit(unit)) out.append(" ").append(unit);
        }
        return out;
    }
    return std::nullopt;
}

std::uint32_t parse_miner_blocks(std::string_view text) {
    auto lines = lines_of(text);
    std::uint32_t found_lines = 0;
    for (size_t i = lines.size(); i-- > 0;) {
        auto line = lines[i];
        if (auto at = find_any_case(line, kBlocksFound); at != std::string_view::npos) {
            auto figure = trim(line.substr(at + kBlocksFound.size()));
            size_t digits = 0;
            while (digits < figure.size() && figure[digits] >= '0' && figure[digits] <= '9') ++digits;
            // The miner's own total covers this line and every older one.
            const std::uint64_t total = std::uint64_t{parse_block_count(figure.substr(0, digits))} + found_lines;
            return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu));
        }
        if (find_any_case(line, kFoundBlock) != std::string_view::npos && found_lines < 0xFFFFFFFFu) ++found_lines;
    }
    return found_lines;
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
