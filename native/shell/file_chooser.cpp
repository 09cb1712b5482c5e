#include <exception>
#include <memory>

#include "shell/shell.h"

namespace ovrel::shell {

namespace {

struct Pick {
    Reply reply;
};

// One chooser at a time: a second request while one is open answers "" at once, as a cancel.
bool chooser_open = false;

// No exception may leave a GLib callback; the dialog and the pick are let go either way.
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<Pick> pick(static_cast<Pick*>(data));
    g_autoptr(GtkFileChooserNative) owned = GTK_FILE_CHOOSER_NATIVE(dialog);  // choose_file's reference
    chooser_open = false;
    try {
        std::string path;
        if (response == GTK_RESPONSE_ACCEPT) {
            g_autofree char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
            if (file) path = file;
        }
        pick->reply(Answer::success(path));
    } catch (const std::exception& e) {
        g_warning("file chooser: %s", e.what());
    } catch (...) {
        g_warning("file chooser: unknown error");
    }
}

}  // namespace

// The dialog runs inside the main loop rather than a nested one, so the page and every other
// command keep going while the user looks for the file.
void choose_file(GtkWindow* parent, const std::string& title, Reply reply) {
    if (chooser_open) return reply(Answer::success(""));
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    chooser_open = true;
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), new Pick{std::move(reply)});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace ovrel::shell
