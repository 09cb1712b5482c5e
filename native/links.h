#pragma once
// Which link activations leave the page for the system's default application.
#include <string_view>

namespace ovrel {

struct LinkClick {
    std::string_view uri;
    bool new_window = false;  // target="_blank"
    bool ctrl = false;
    bool shift = false;
    bool meta_or_alt = false;
    unsigned button = 1;
};

enum class LinkDecision {
    OpenExternally,  // hand to the system; the page stays where it is
    LeaveToWebview,
};

// The schemes the system may open for us; anything else (javascript:, file:, data:) never
// leaves the webview through this path.
bool externally_openable(std::string_view uri);

LinkDecision decide_link(const LinkClick& click);

// The window only ever shows the compiled-in page.
bool is_app_page(std::string_view uri);

}  // namespace ovrel
