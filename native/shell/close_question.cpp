// The close button asks the page first while the page wants it (mining runs): the window stays,
// the page is told through an event without data, and its dialog answers over the bridge. A
// page that does not take the question up within CloseGuard::kTakeUpTime is taken to be frozen
// and the window closes anyway. Signals and the session's end destroy the window without coming
// here (termination.cpp).
#include "close_guard.h"
#include "links.h"
#include "shell/shell.h"

namespace ovrel::shell {

namespace {

struct CloseQuestion {
    CloseGuard guard;
    GtkWidget* window = nullptr;  // cleared by GTK when the window is finalised
    WebKitWebView* view = nullptr;
    guint timer = 0;
};

void stop_timer(CloseQuestion& q) {
    if (q.timer != 0) g_source_remove(q.timer);
    q.timer = 0;
}

// Destroyed from the main loop rather than from inside a signal or a bridge reply.
gboolean destroy_window(gpointer data) {
    auto* q = static_cast<CloseQuestion*>(data);
    if (q->window) gtk_widget_destroy(q->window);
    return G_SOURCE_REMOVE;
}

void act(CloseQuestion& q, CloseGuard::Action a) {
    if (a != CloseGuard::Action::Close) return;
    stop_timer(q);
    g_idle_add(destroy_window, &q);
}

gboolean on_take_up_timeout(gpointer data) {
    auto* q = static_cast<CloseQuestion*>(data);
    q->timer = 0;
    act(*q, q->guard.on_take_up_timeout());
    return G_SOURCE_REMOVE;
}

void ask_page(CloseQuestion& q) {
    const char* uri = q.view ? webkit_web_view_get_uri(q.view) : nullptr;
    if (!uri || !is_app_page(uri)) {
        act(q, q.guard.on_take_up_timeout());
        return;
    }
    static constexpr const char kScript[] = "window.dispatchEvent(new Event('ovrel-close-asked'));";
    webkit_web_view_evaluate_javascript(q.view, kScript, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    stop_timer(q);
    const auto ms = static_cast<guint>(CloseGuard::kTakeUpTime.count());
    q.timer = g_timeout_add(ms, on_take_up_timeout, &q);
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* q = static_cast<CloseQuestion*>(data);
    switch (q->guard.on_close_request()) {
        case CloseGuard::Action::Close:
            return FALSE;  // GTK goes on to destroy the window
        case CloseGuard::Action::AskPage:
            ask_page(*q);
            return TRUE;
        case CloseGuard::Action::Wait:
            return TRUE;
    }
    return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_STARTED) static_cast<CloseQuestion*>(data)->guard.on_page_reload();
}

}  // namespace

CommandTable install_close_question(GtkWidget* window, WebKitWebView* view) {
    auto* q = new CloseQuestion;  // lives as long as the process, like the shell itself
    q->window = window;
    q->view = view;
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&q->window));
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&q->view));
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), q);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), q);
    return {
        {"close_guard", {{"ask", ArgType::Bool}},
         [q](Env&, const Args& a, Reply r) {
             q->guard.set_ask(a["ask"].get<bool>());
             r(Answer::success("ok"));
         }},
        {"close_reply", {{"answer", ArgType::String}},
         [q](Env&, const Args& a, Reply r) {
             // Once the page has taken the question up, the timer finds nothing left to close.
             auto action = q->guard.on_reply(a["answer"].get<std::string>());
             r(Answer::success("ok"));
             act(*q, action);
         }},
    };
}

}  // namespace ovrel::shell
