// The page learns of waiting payment links from an event without data: it asks for them over the
// bridge, as it does at start-up. No text from outside is ever written into a script here.
#include "links.h"
#include "shell/shell.h"

namespace ovrel::shell {

void announce_payment_links(WebKitWebView* view) {
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    if (!uri || !is_app_page(uri)) return;
    static constexpr const char kScript[] = "window.dispatchEvent(new Event('ovrel-payment-links'));";
    webkit_web_view_evaluate_javascript(view, kScript, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace ovrel::shell
