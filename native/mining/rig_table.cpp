#include "mining/rig_table.h"

#include <algorithm>
#include <optional>

namespace ovrel {

namespace {

constexpr std::string_view kRowMarker = "/s |";
constexpr std::string_view kHeaderMarker = "worker name";
constexpr std::string_view kFrameMarker = "====";

// The columns every row has before the named ones: the worker name, then the hash rate.
constexpr size_t kWorkerColumn = 0;
constexpr size_t kRateColumn = 1;
constexpr size_t kFirstNamedColumn = 2;

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

bool has(std::string_view line, std::string_view text) { return line.find(text) != std::string_view::npos; }

// Lines as the status reads them: a line feed ends one, a carriage return before it is dropped,
// and an unfinished last line counts.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t nl = text.find('\n', begin);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        auto line = text.substr(begin, end - begin);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        begin = nl + 1;
    }
    return out;
}

// Every vertical bar splits, so empty cells keep their place; cells come back trimmed.
std::vector<std::string_view> cells(std::string_view line) {
    std::vector<std::string_view> out;
    size_t begin = 0;
    for (;;) {
        size_t bar = line.find('|', begin);
        if (bar == std::string_view::npos) {
            out.push_back(trim(line.substr(begin)));
            return out;
        }
        out.push_back(trim(line.substr(begin, bar - begin)));
        begin = bar + 1;
    }
}

bool totals_row(std::string_view line) {
    if (!has(line, kRowMarker)) return false;
    auto c = cells(line);
    return c.size() >= 4 && c[kWorkerColumn].empty();
}

bool rig_row(std::string_view line) {
    return has(line, kRowMarker) && !trim(line.substr(0, line.find('|'))).empty();
}

std::optional<size_t> newest_totals_row(const std::vector<std::string_view>& lines) {
    for (size_t i = lines.size(); i-- > 0;)
        if (totals_row(lines[i])) return i;
    return std::nullopt;
}

Rig rig_of(std::string_view line, const std::vector<std::string_view>& names) {
    auto c = cells(line);
    Rig rig{std::string(c[kWorkerColumn]), c.size() > kRateColumn ? std::string(c[kRateColumn]) : "", {}};
    for (size_t i = kFirstNamedColumn; i < c.size() && i < names.size(); ++i)
        if (!names[i].empty()) rig.columns.emplace(names[i], c[i]);
    return rig;
}

}  // namespace

RigTable parse_rig_table(std::string_view text, bool cut) {
    auto lines = lines_of(text);
    auto found = newest_totals_row(lines);
    if (!found) return {};
    const size_t totals = *found;

    std::vector<std::string_view> rows;  // bottom up
    std::vector<std::string_view> names;
    for (size_t j = totals; j-- > 0;) {
        if (rig_row(lines[j])) {
            if (!(cut && j == 0)) rows.push_back(lines[j]);
        } else if (has(lines[j], kHeaderMarker)) {
            names = cells(lines[j]);
            break;
        } else if (has(lines[j], kFrameMarker)) {
            break;
        }
    }

    RigTable out;
    // A name printed twice names the first of its columns only, as in each rig's columns.
    for (size_t i = kFirstNamedColumn; i < names.size(); ++i)
        if (!names[i].empty() && std::find(out.headers.begin(), out.headers.end(), names[i]) == out.headers.end())
            out.headers.emplace_back(names[i]);
    for (size_t k = rows.size(); k-- > 0;) out.rigs.push_back(rig_of(rows[k], names));
    return out;
}

}  // namespace ovrel
