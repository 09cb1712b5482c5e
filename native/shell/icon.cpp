#include "app.h"
#include "shell/shell.h"

namespace ovrel::shell {

namespace {

// The page's logo, rendered at 256 pixels when the program is built and compiled in.
constexpr const char* kIconResource = "/org/ovrel/desktop/shell/icon.png";

// The default serves the dialogs to come; a window already shown without one keeps its own
// icon unless told.
void set_icon(GtkWindow* window) {
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), kAppId)) {
        gtk_window_set_default_icon_name(kAppId);
        gtk_window_set_icon_name(window, kAppId);
        return;
    }
    // Not installed (the build tree, an unpacked package): the same artwork from inside the
    // executable. Without it the window simply keeps the desktop's generic icon.
    g_autoptr(GError) err = nullptr;
    g_autoptr(GdkPixbuf) logo = gdk_pixbuf_new_from_resource(kIconResource, &err);
    if (!logo) return;
    gtk_window_set_default_icon(logo);
    gtk_window_set_icon(window, logo);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer window) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), window);
    set_icon(GTK_WINDOW(window));
}

}  // namespace

void set_program_class() {
    // The res_class half of WM_CLASS is what StartupWMClass in the desktop entry names; GTK would
    // otherwise capitalise the program name into a class no launcher knows. It must be set before
    // the window is realised.
    gdk_set_program_class(kAppId);
}

void set_icon_once_loaded(GtkWindow* window, WebKitWebView* view) {
    // Reading the icon theme and drawing the logo cost tens of milliseconds on this thread, which
    // also serves the page's files: done before the page, it would hold the page back.
    // The view lives inside the window, so the window outlives every signal of the view.
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
}

}  // namespace ovrel::shell
