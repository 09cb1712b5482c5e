// A bare WebKitGTK window: one page from a GResource through a custom scheme, and just enough
// automation support for WebKitWebDriver to start it the way it starts the app. Anything the app
// adds on top of this is what the start-up benchmark measures. With --floor[=coordinator URL] the
// page does only what the app's own poll schedules ask (floor.html) through a message handler
// that answers at once: the cost-bench's floor.
#include <cstring>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

// Any path other than /floor.html, a null one included, gets the index page. The lookup compares
// the path alone, so the ?coord= query that main adds does not affect it.
void serve(WebKitURISchemeRequest* request, gpointer) {
    GError* err = nullptr;
    const char* path = webkit_uri_scheme_request_get_path(request);
    const char* file = path && std::strcmp(path, "/floor.html") == 0 ? "/bare/floor.html" : "/bare/index.html";
    GBytes* bytes = g_resources_lookup_data(file, G_RESOURCE_LOOKUP_FLAGS_NONE, &err);
    if (!bytes) {
        webkit_uri_scheme_request_finish_error(request, err);
        g_error_free(err);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                     "text/html");
    // The stream holds its own reference to the bytes and the request holds one to the stream, so
    // both local references are dropped here.
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Hands the driver the view already in the window, passed through as the signal's user data, so a
// session opens no second one.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "bare-webview");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
}

// Takes only the script context from the message and ignores its content. TRUE tells WebKit that
// the reply has been handled.
gboolean on_floor_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "{\"running\":false}");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

// Destroying the window fires its "destroy" signal, which ends gtk_main and lets the process exit.
void on_view_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

}  // namespace

int main(int argc, char** argv) {
    bool automation = false;
    const char* floor = nullptr;
    // Compacts argv in place so that GTK sees only the arguments not taken here. kept starts at 1
    // to preserve the program name and never passes i, so no unread argument is overwritten.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0) automation = true;
        else if (std::strncmp(argv[i], "--floor", 7) == 0) floor = argv[i][7] == '=' ? argv[i] + 8 : "";
        else argv[kept++] = argv[i];
    }
    argc = kept;
    gtk_init(&argc, &argv);

    WebKitWebContext* ctx = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(ctx, "bare", serve, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(ctx), "bare");
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    if (floor) {
        webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "floor", nullptr);
        g_signal_connect(ucm, "script-message-with-reply-received::floor", G_CALLBACK(on_floor_message), nullptr);
    }
    // These properties can be set only at construction, hence g_object_new with all three at once.
    WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm,
                                                       "is-controlled-by-automation", automation, nullptr));
    if (automation) {
        webkit_web_context_set_automation_allowed(ctx, TRUE);
        g_signal_connect(ctx, "automation-started", G_CALLBACK(on_automation_started), view);
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 780);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), window);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    if (floor) {
        gchar* escaped = g_uri_escape_string(floor, nullptr, FALSE);
        gchar* uri = g_strconcat("bare://page/floor.html?coord=", escaped, nullptr);
        webkit_web_view_load_uri(view, uri);
        g_free(uri);
        g_free(escaped);
    } else {
        webkit_web_view_load_uri(view, "bare://page/index.html");
    }
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
