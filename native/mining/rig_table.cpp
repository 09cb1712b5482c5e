#include "mining/rig_table.h"

#include <algorithm>
#include <optional>

#include "mining/log_lines.h"

namespace ovrel {

namespace {

// The columns every row has before the named ones: the worker name, then the hash rate.
constexpr size_t kWorkerColumn = 0;
constexpr size_t kRateColumn = 1;
constexpr size_t kFirstNamedColumn = 2;

// The columns of a row, each trimmed.
std::vector<std::string_view> cells(std::string_view line) {
    auto out = columns(line);
    for (auto& c : out) c = trim(c);
    return out;
}

bool totals_row(std::string_view line) {
    if (!has(line, kRigRowMarker)) return false;
    auto c = cells(line);
    return c.size() >= 4 && c[kWorkerColumn].empty();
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
        } else if (has(lines[j], kTableHeaderMarker)) {
            names = cells(lines[j]);
            break;
        } else if (has(lines[j], kTableFrameMarker)) {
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
