// Desktop notifications through the one GApplication: GLib picks the desktop's service (the
// portal, the shell's own, or the freedesktop one) and clicking a notification raises the window.
#include "notify/commands.h"
#include "shell/shell.h"

namespace ovrel::shell {

namespace {

constexpr const char* kPresentAction = "present-window";

void on_present(GSimpleAction*, GVariant*, gpointer window_slot) {
    auto** window = static_cast<GtkWidget**>(window_slot);
    if (*window) gtk_window_present(GTK_WINDOW(*window));
}

GNotificationPriority priority_of(NotificationKind kind) {
    // A program that stopped by itself costs mining time until the user looks.
    return kind == NotificationKind::Ended ? G_NOTIFICATION_PRIORITY_HIGH : G_NOTIFICATION_PRIORITY_NORMAL;
}

}  // namespace

Notifier desktop_notifier(GtkApplication* app, GtkWidget** window) {
    g_autoptr(GSimpleAction) present = g_simple_action_new(kPresentAction, nullptr);
    g_signal_connect(present, "activate", G_CALLBACK(on_present), window);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(present));

    return [app, window](const Notification& n) {
        // The user is looking at the page: it shows the news itself.
        if (*window && gtk_window_is_active(GTK_WINDOW(*window))) return Delivery::Held;
        // Without a session bus GLib has nowhere to send it.
        if (!g_application_get_dbus_connection(G_APPLICATION(app))) return Delivery::Unavailable;
        g_autoptr(GNotification) note = g_notification_new(n.title.c_str());
        if (!n.body.empty()) g_notification_set_body(note, n.body.c_str());
        g_notification_set_priority(note, priority_of(n.kind));
        g_autoptr(GIcon) icon = g_themed_icon_new(kAppId);
        g_notification_set_icon(note, icon);
        g_notification_set_default_action(note, (std::string("app.") + kPresentAction).c_str());
        // No id: each event is a notification of its own; two payments are two bubbles.
        g_application_send_notification(G_APPLICATION(app), nullptr, note);
        return Delivery::Sent;
    };
}

}  // namespace ovrel::shell
