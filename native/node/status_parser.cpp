#include "node/status_parser.h"

#include <optional>

#include "text.h"

namespace ovrel {

namespace {

// What one line says about the sync, if anything. The tests run in this order so that a line
// that reports both a synced state and a stage (e.g. "is synced" next to "headers (") counts as
// synced.
std::optional<SyncState> read_line(std::string_view line) {
    if (has(line, "via relay") || has(line, "is synced") || has(line, "Accepted block")) return SyncState{true, ""};
    static constexpr std::string_view kHeaders = "headers (";
    if (auto at = line.find(kHeaders); at != std::string_view::npos) {
        auto figure = line.substr(at + kHeaders.size());
        figure = figure.substr(0, figure.find(')'));
        // Daemons write the figure as "(37)" or as "(37%)"; the detail carries one sign either way.
        if (!figure.empty() && figure.back() == '%') figure.remove_suffix(1);
        return SyncState{false, std::string(figure) + "% headers"};
    }
    if (has(line, "Resolving virtual")) return SyncState{false, "resolving virtual"};
    if (has(line, "UTXO set chunks")) return SyncState{false, "downloading state"};
    if (has(line, "pruning point proof")) return SyncState{false, "validating proof"};
    return std::nullopt;
}

}  // namespace

SyncState parse_sync(std::string_view text) {
    // Walk the lines newest first; `end` is one past the current line's last byte.
    size_t end = text.size();
    for (;;) {
        size_t nl = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
        size_t begin = nl == std::string_view::npos ? 0 : nl + 1;
        auto line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (auto state = read_line(line)) return *state;
        if (begin == 0) return {};
        end = begin - 1;
    }
}

}  // namespace ovrel
