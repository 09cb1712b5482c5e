#include <exception>

#include "links.h"
#include "shell/shell.h"

namespace ovrel::shell {

namespace {

void open_externally(const char* uri) {
    g_autoptr(GError) err = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &err))
        g_warning("could not open %s: %s", uri, err ? err->message : "unknown error");
}

LinkClick click_of(WebKitNavigationAction* action, bool new_window) {
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    guint mods = webkit_navigation_action_get_modifiers(action);
    LinkClick c;
    c.uri = webkit_uri_request_get_uri(req);
    c.new_window = new_window;
    c.ctrl = mods & GDK_CONTROL_MASK;
    c.shift = mods & GDK_SHIFT_MASK;
    c.meta_or_alt = mods & (GDK_MOD1_MASK | GDK_META_MASK | GDK_SUPER_MASK);
    c.button = webkit_navigation_action_get_mouse_button(action);
    return c;
}

gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    const bool user_click = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    LinkClick click = click_of(action, new_window);
    std::string uri(click.uri);

    if (user_click && decide_link(click) == LinkDecision::OpenExternally) {
        open_externally(uri.c_str());
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (new_window) return FALSE;  // no new windows are ever created
    if (is_app_page(uri)) return FALSE;
    // Leaving the page would hand the bridge to whatever loads next: refuse, but let a plain
    // click on a web link still reach the user's browser.
    if (user_click && externally_openable(uri) && click.button == 1) open_externally(uri.c_str());
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// No exception may leave a GLib callback; when in doubt the page stays where it is.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    try {
        return decide_policy(decision, type);
    } catch (const std::exception& e) {
        g_warning("navigation: %s", e.what());
    } catch (...) {
        g_warning("navigation: unknown error");
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace

void install_navigation_policy(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace ovrel::shell
