#pragma once
// How the mining logs are cut up, shared by the readers of the bridge's table and the programs'
// reports: the same lines and the same columns, so the rig list and the rig count never disagree.
#include <string_view>
#include <vector>

#include "text.h"

namespace ovrel {

inline constexpr std::string_view kRigRowMarker = "/s |";
inline constexpr std::string_view kTableHeaderMarker = "worker name";
inline constexpr std::string_view kTableFrameMarker = "====";

// The log's lines, oldest first. The first may be a fragment cut by the log window; a last line
// without its line feed (still being written) counts as a line.
inline std::vector<std::string_view> lines_of(std::string_view text) {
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

// Every vertical bar splits, so empty columns keep their place.
inline std::vector<std::string_view> columns(std::string_view line) {
    std::vector<std::string_view> out;
    size_t begin = 0;
    for (;;) {
        size_t bar = line.find('|', begin);
        if (bar == std::string_view::npos) {
            out.push_back(line.substr(begin));
            return out;
        }
        out.push_back(line.substr(begin, bar - begin));
        begin = bar + 1;
    }
}

// A row of a single rig: a rate ending in "/s |" and a worker name before the first bar.
inline bool rig_row(std::string_view line) {
    return has(line, kRigRowMarker) && !trim(line.substr(0, line.find('|'))).empty();
}

}  // namespace ovrel
