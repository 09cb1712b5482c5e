#include <memory>
#include <utility>

#include "app_origin.h"
#include "bridge/channel_message.h"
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
           // Our error texts come JSON-encoded (see encode_error); anything else is WebKit's own.
           "  const errorText = (err) => {\n"
           "    const raw = (err && typeof err.message === 'string') ? err.message : String(err);\n"
           "    try { const text = JSON.parse(raw); if (typeof text === 'string') return text; } catch (e) {}\n"
           "    return raw;\n"
           "  };\n"
           "  const invoke = (name, args) => {\n"
           "    let message;\n"
           "    try { message = JSON.stringify({ token, name: String(name), args: args === undefined || args === null ? {} : args }); }\n"
           "    catch (e) { return Promise.reject(String(e && e.message || e)); }\n"
           "    return handler.postMessage(message).then((text) => JSON.parse(text), (err) => { throw errorText(err); });\n"
           "  };\n"
           "  Object.defineProperty(window, 'ovrel', { value: Object.freeze({ invoke, settings }), enumerable: true });\n"
           "})();\n";
}

// The reply handle, shared by the call and its continuation; the first answer wins, and a
// call that ends without one (its work threw) still settles the page's promise.
// The answer's value is made in the context WebKit delivered the message in: WebKit serializes
// reply values there, and a value from a context of our own corrupted its heap within seconds
// under a stream of calls (the app died in WebKit's allocator).
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
    ~PendingReply() {
        // Dropped unanswered: on the main thread, since the continuation that held it last runs
        // there.
        if (!answered_) fail(kRefused);
        webkit_script_message_reply_unref(reply_);
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void fail(const std::string& text) {
        if (std::exchange(answered_, true)) return;
        webkit_script_message_reply_return_error_message(reply_, encode_error(text).c_str());
    }
    void succeed(const json& value) {
        if (answered_) return;
        std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
        g_autoptr(JSCValue) v = jsc_value_new_string(context_.get(), text.c_str());
        answered_ = true;
        webkit_script_message_reply_return_value(reply_, v);
    }

private:
    WebKitScriptMessageReply* reply_;
    GObjectPtr<JSCContext> context_;
    bool answered_ = false;
};

void handle(BridgeState* st, JSCValue* value, const std::shared_ptr<PendingReply>& reply) {
    const char* uri = webkit_web_view_get_uri(st->view);
    if (!uri || !is_app_page(uri) || !jsc_value_is_string(value)) return reply->fail(kRefused);
    g_autofree char* raw = jsc_value_to_string(value);
    auto call = read_call(raw ? raw : "", st->token);
    if (!call) return reply->fail(call.error());
    dispatch(st->table, *st->env, call->name, call->args, [st, reply](Answer a) {
        if (a.ok)
            reply->succeed(a.value);
        else
            reply->fail(a.error);
    });
}

// Nothing may leave a GLib callback as an exception: it would end the whole app, and with it
// the supervision of every child it started.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* st = static_cast<BridgeState*>(data);
    std::shared_ptr<PendingReply> pending;
    try {
        pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
        handle(st, value, pending);
    } catch (const std::exception& e) {
        g_warning("bridge: a call failed: %s", e.what());
        if (pending) pending->fail(kRefused);
    } catch (...) {
        g_warning("bridge: a call failed");
        if (pending) pending->fail(kRefused);
    }
    return TRUE;
}

}  // namespace

void install_bridge(WebKitUserContentManager* ucm, WebKitWebView* view, Env& env, const Settings& settings,
                    CommandTable table) {
    g_autofree gchar* uuid = g_uuid_string_random();
    // Lives as long as the process: replies may still come back from workers until it ends.
    // Held here rather than only by the signal, whose handler list goes with the content manager
    // at exit; the leak checker then sees it as the process's own, not as lost.
    static BridgeState* const st = new BridgeState{&env, view, uuid, std::move(table)};

    static const std::string app_pages = std::string(kAppOrigin) + "/*";
    static const char* const allow[] = {app_pages.c_str(), nullptr};
    std::string src = bridge_script(st->token, settings);
    g_autoptr(WebKitUserScript) script = webkit_user_script_new(
        src.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(ucm, script);

    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kHandlerName, nullptr);
    g_signal_connect(ucm, "script-message-with-reply-received::ovrel", G_CALLBACK(on_message), st);
}

}  // namespace ovrel::shell
