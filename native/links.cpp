/*
 * Decides which clicked links go to the system and recognises the app's own pages, by looking at
 * the address text alone.
 */
#include "links.h"

#include <array>
#include <cctype>
#include <string>

#include "app_origin.h"

namespace ovrel {

bool externally_openable(std::string_view uri) {
    auto colon = uri.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme;
    // Lowercased so "HTTPS:" matches; the unsigned cast keeps tolower defined for bytes above
    // 0x7f.
    for (char c : uri.substr(0, colon)) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static constexpr std::array<std::string_view, 4> allowed{"http", "https", "mailto", "tel"};
    for (auto s : allowed)
        if (scheme == s) return true;
    return false;
}

LinkDecision decide_link(const LinkClick& c) {
    if (c.button != 1 || c.meta_or_alt) return LinkDecision::LeaveToWebview;
    if (!(c.new_window || c.ctrl || c.shift)) return LinkDecision::LeaveToWebview;
    return externally_openable(c.uri) ? LinkDecision::OpenExternally : LinkDecision::LeaveToWebview;
}

bool is_app_page(std::string_view uri) {
    const std::string_view origin = kAppOrigin;
    return uri.starts_with(origin) && uri.substr(origin.size()).starts_with('/');
}

}  // namespace ovrel
