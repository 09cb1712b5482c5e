// The readings of the session that the page's autopilot pauses on: how long no one has touched
// the computer, whether the screen is locked, whether another program is in full screen. The
// X server answers quickly on the main thread; the session bus is asked on a worker thread, each
// call with its own short limit, so a hung service never freezes the window.
#include <cstdint>
#include <optional>
#include <vector>

#include "presence/readings.h"
#include "shell/gobject_ptr.h"
#include "shell/shell.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>

namespace ovrel::shell {

namespace {

// A service that takes longer than this is as good as absent for one reading.
constexpr int kBusCallMs = 700;

Display* x_display() {
    GdkDisplay* d = gdk_display_get_default();
    return d && GDK_IS_X11_DISPLAY(d) ? GDK_DISPLAY_XDISPLAY(d) : nullptr;
}

std::optional<std::uint64_t> x11_idle_ms() {
    Display* dpy = x_display();
    if (!dpy) return std::nullopt;
    int event_base = 0, error_base = 0;
    if (!XScreenSaverQueryExtension(dpy, &event_base, &error_base)) return std::nullopt;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info) return std::nullopt;
    std::optional<std::uint64_t> idle;
    if (XScreenSaverQueryInfo(dpy, DefaultRootWindow(dpy), info)) idle = info->idle;
    XFree(info);
    return idle;
}

// A window property of 32-bit items (windows or atoms); empty when absent or of another size.
// Any type is taken: not every window manager types the active window as WINDOW.
std::vector<unsigned long> property_items(Display* dpy, Window w, Atom name) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(dpy, w, name, 0, 64, False, AnyPropertyType, &actual, &format, &count, &after, &data) ==
            Success &&
        data && format == 32) {
        auto* items = reinterpret_cast<unsigned long*>(data);
        out.assign(items, items + count);
    }
    if (data) XFree(data);
    return out;
}

// {fullscreen, source}: "x11" where the desktop names its active window, else "none".
json fullscreen_reading(GtkWindow* ours) {
    Display* dpy = x_display();
    json none = {{"fullscreen", false}, {"source", "none"}};
    if (!dpy) return none;
    GdkDisplay* gdk = gdk_display_get_default();
    // The active window may be gone between the two reads: an X error then, not a crash.
    gdk_x11_display_error_trap_push(gdk);
    Atom active_atom = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", True);
    Atom state_atom = XInternAtom(dpy, "_NET_WM_STATE", True);
    Atom fs_atom = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", True);
    std::vector<unsigned long> active;
    if (active_atom != 0) active = property_items(dpy, DefaultRootWindow(dpy), active_atom);
    std::vector<unsigned long> state;
    if (!active.empty() && active[0] != 0 && state_atom != 0) state = property_items(dpy, active[0], state_atom);
    gdk_x11_display_error_trap_pop_ignored(gdk);
    if (active.empty()) return none;
    std::vector<unsigned long> mine;
    if (GdkWindow* w = ours ? gtk_widget_get_window(GTK_WIDGET(ours)) : nullptr)
        if (GDK_IS_X11_WINDOW(w)) mine.push_back(gdk_x11_window_get_xid(w));
    return {{"fullscreen", other_window_fullscreen(active[0], mine, state, fs_atom)}, {"source", "x11"}};
}

// One method call without arguments; the answer's tuple, or nothing when the service is absent,
// refuses or is late. Services are never started for it.
GVariant* call(GDBusConnection* bus, const char* name, const char* path, const char* iface, const char* method,
               const char* answer_type) {
    g_autoptr(GError) err = nullptr;
    return g_dbus_connection_call_sync(bus, name, path, iface, method, nullptr, G_VARIANT_TYPE(answer_type),
                                       G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusCallMs, nullptr, &err);
}

// On the worker thread: GDBus connections may be used from any thread.
void ask_the_bus(GDBusConnection* bus, IdleAnswers& a) {
    if (!bus) return;
    if (!a.x11_idle_ms) {
        if (g_autoptr(GVariant) v = call(bus, "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                                         "org.gnome.Mutter.IdleMonitor", "GetIdletime", "(t)")) {
            guint64 ms = 0;
            g_variant_get(v, "(t)", &ms);
            a.mutter_idle_ms = ms;
        }
    }
    if (!a.x11_idle_ms && !a.mutter_idle_ms) {
        if (g_autoptr(GVariant) v = call(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                         "org.freedesktop.ScreenSaver", "GetSessionIdleTime", "(u)")) {
            guint32 s = 0;
            g_variant_get(v, "(u)", &s);
            a.screensaver_idle_s = s;
        }
    }
    for (auto [name, path] : {std::pair{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
                              {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"}}) {
        if (g_autoptr(GVariant) v = call(bus, name, path, name, "GetActive", "(b)")) {
            gboolean on = FALSE;
            g_variant_get(v, "(b)", &on);
            a.screen_locked = a.screen_locked.value_or(false) || on;
        }
    }
}

}  // namespace

CommandTable presence_commands(GApplication* app, GtkWindow* window) {
    return {
        {"session_idle", {},
         [app](Env& env, const Args&, Reply r) {
             IdleAnswers answers;
             answers.x11_idle_ms = x11_idle_ms();
             GDBusConnection* bus = app ? g_application_get_dbus_connection(app) : nullptr;
             GObjectPtr<GDBusConnection> held(bus ? G_DBUS_CONNECTION(g_object_ref(bus)) : nullptr);
             env.worker.run([answers, bus = std::shared_ptr<GDBusConnection>(held.release(), GObjectUnref{}),
                             r = std::move(r)]() mutable -> Worker::MainThreadStep {
                 ask_the_bus(bus.get(), answers);
                 return [reading = idle_json(choose_idle(answers)), r] { r(Answer::success(reading)); };
             });
         }},
        {"fullscreen_app", {},
         [window](Env&, const Args&, Reply r) { r(Answer::success(fullscreen_reading(window))); }},
    };
}

}  // namespace ovrel::shell
