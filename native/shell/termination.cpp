// Ways the app can be told to end besides closing its window: SIGTERM, SIGINT and SIGHUP (a
// logout, a terminal closed, a service manager) and the display going away. Each runs the
// window's own clean-up, so no child outlives the app, and the app exits with status 0.
#include <unistd.h>

#include <csignal>

#include "procs/procs.h"
#include "shell/shell.h"

#include <glib-unix.h>
// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <gdk/gdkx.h>

namespace ovrel::shell {

namespace {

struct Ending {
    GtkWidget* window = nullptr;  // cleared by GTK when the window is finalised
    Procs* procs = nullptr;
    GApplication* app = nullptr;
};

Ending ending;

void end_now() {
    if (ending.window) {
        // The window's destroy handler runs the clean-up and the application returns.
        gtk_widget_destroy(ending.window);
        return;
    }
    if (ending.procs) kill_all(*ending.procs);
    if (ending.app) g_application_quit(ending.app);
}

gboolean on_signal(gpointer) {
    end_now();
    return G_SOURCE_CONTINUE;
}

void on_display_closed(GdkDisplay*, gboolean, gpointer) {
    // Nothing can be drawn any more; the window is not asked to go first.
    if (ending.procs) kill_all(*ending.procs);
    if (ending.app) g_application_quit(ending.app);
}

// Xlib calls this when the connection to the X server breaks and exits the process as soon as it
// returns (GDK's own handler exits with status 1 and no clean-up). The children are killed here
// and the process ends at once, with no return into Xlib.
int on_x_connection_lost(Display*) {
    if (ending.procs) kill_all(*ending.procs);
    _exit(0);
}

}  // namespace

void end_like_a_window_close(GtkWidget* window, Procs& procs, GApplication* app) {
    ending.window = window;
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&ending.window));
    ending.procs = &procs;
    ending.app = app;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(sig, on_signal, nullptr);
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    g_signal_connect(display, "closed", G_CALLBACK(on_display_closed), nullptr);
    if (GDK_IS_X11_DISPLAY(display)) XSetIOErrorHandler(on_x_connection_lost);
}

}  // namespace ovrel::shell
