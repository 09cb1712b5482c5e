#include <memory>

#include "links.h"
#include "shell/gobject_ptr.h"
#include "shell/shell.h"

namespace ovrel::shell {

namespace {

constexpr const char* kHandlerName = "ovrel";

struct BridgeState {
    Env* env;
    WebKitWebView* view;
    std::string token;
    CommandTable table;
    GObjectPtr<JSCContext> values;  // where the reply values we build live
};

// The page gets a frozen window.ovrel with `invoke` and the user's setting overrides. Every
// message carries a per-run token only this script knows, so frames or pages that merely see
// window.webkit.messageHandlers cannot call commands.
std::string bridge_script(const std::string& token, const Settings& settings) {
    nlohmann::json tok = token;
    return "(() => {\n"
           "  const handler = window.webkit.messageHandlers." + std::string(kHandlerName) + ";\n"
           "  const token = " + tok.dump() + ";\n"
           "  const settings = Object.freeze(" + settings.page_overrides.dump() + ");\n"
           "  const invoke = (name, args) => {\n"
           "    let message;\n"
           "    try { message = JSON.stringify({ token, name: String(name), args: args === undefined || args === null ? {} : args }); }\n"
           "    catch (e) { return Promise.reject(String(e && e.message || e)); }\n"
           "    return handler.postMessage(message).then(\n"
           "      (text) => JSON.parse(text),\n"
           "      (err) => { throw (err && typeof err.message === 'string') ? err.message : String(err); });\n"
           "  };\n"
           "  Object.defineProperty(window, 'ovrel', { value: Object.freeze({ invoke, settings }), enumerable: true });\n"
           "})();\n";
}

using ReplyRef = std::shared_ptr<WebKitScriptMessageReply>;

void answer(BridgeState* st, const ReplyRef& reply, const Answer& a) {
    if (!a.ok) {
        webkit_script_message_reply_return_error_message(reply.get(), a.error.c_str());
        return;
    }
    std::string text = a.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    g_autoptr(JSCValue) v = jsc_value_new_string(st->values.get(), text.c_str());
    webkit_script_message_reply_return_value(reply.get(), v);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* st = static_cast<BridgeState*>(data);
    webkit_script_message_reply_ref(reply);
    ReplyRef ref(reply, webkit_script_message_reply_unref);

    const char* uri = webkit_web_view_get_uri(st->view);
    if (!uri || !is_app_page(uri) || !jsc_value_is_string(value)) {
        webkit_script_message_reply_return_error_message(reply, "refused");
        return TRUE;
    }
    g_autofree char* raw = jsc_value_to_string(value);
    auto msg = nlohmann::json::parse(raw ? raw : "", nullptr, false);
    if (msg.is_discarded() || !msg.is_object() || msg.value("token", std::string()) != st->token ||
        !msg.contains("name") || !msg["name"].is_string()) {
        webkit_script_message_reply_return_error_message(reply, "refused");
        return TRUE;
    }
    auto name = msg["name"].get<std::string>();
    nlohmann::json args = msg.contains("args") ? msg["args"] : nlohmann::json::object();
    dispatch(st->table, *st->env, name, args, [st, ref](Answer a) { answer(st, ref, a); });
    return TRUE;
}

}  // namespace

void install_bridge(WebKitUserContentManager* ucm, WebKitWebView* view, Env& env, const Settings& settings,
                    CommandTable table) {
    g_autofree gchar* uuid = g_uuid_string_random();
    // Lives as long as the process: replies may still come back from workers until it ends.
    auto* st = new BridgeState{&env, view, uuid, std::move(table), GObjectPtr<JSCContext>(jsc_context_new())};

    static const char* const allow[] = {"ovrel://app/*", nullptr};
    std::string src = bridge_script(st->token, settings);
    g_autoptr(WebKitUserScript) script = webkit_user_script_new(
        src.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(ucm, script);

    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kHandlerName, nullptr);
    g_signal_connect(ucm, "script-message-with-reply-received::ovrel", G_CALLBACK(on_message), st);
}

}  // namespace ovrel::shell
