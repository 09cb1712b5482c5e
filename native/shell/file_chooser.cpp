#include <exception>
#include <filesystem>
#include <functional>
#include <memory>

#include "shell/shell.h"
#include "text_file.h"

namespace ovrel::shell {

namespace {

struct Pick {
    Reply reply;
};

// One chooser at a time: a second request while one is open answers "" at once, as a cancel.
bool chooser_open = false;

// The path the user accepted, or "" when the dialog was cancelled or closed.
std::string accepted_path(GtkNativeDialog* dialog, gint response) {
    if (response != GTK_RESPONSE_ACCEPT) return {};
    g_autofree char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    return file ? std::string(file) : std::string();
}

// No exception may leave a GLib callback; the dialog and the pick are let go either way.
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<Pick> pick(static_cast<Pick*>(data));
    g_autoptr(GtkFileChooserNative) owned = GTK_FILE_CHOOSER_NATIVE(dialog);  // choose_file's reference
    chooser_open = false;
    try {
        const std::string path = accepted_path(dialog, response);
        pick->reply(Answer::success(path));
    } catch (const std::exception& e) {
        g_warning("file chooser: %s", e.what());
    } catch (...) {
        g_warning("file chooser: unknown error");
    }
}

// The save and open dialogs of the page's files: what to do with the path the user accepted
// ("" when cancelled), run once the dialog has answered.
struct FilePick {
    std::function<void(const std::string& path)> done;
};

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<FilePick> pick(static_cast<FilePick*>(data));
    g_autoptr(GtkFileChooserNative) owned = GTK_FILE_CHOOSER_NATIVE(dialog);
    chooser_open = false;
    try {
        const std::string path = accepted_path(dialog, response);
        pick->done(path);
    } catch (const std::exception& e) {
        g_warning("file chooser: %s", e.what());
    } catch (...) {
        g_warning("file chooser: unknown error");
    }
}

bool show_file_dialog(GtkWindow* parent, const std::string& title, GtkFileChooserAction action, const char* accept,
                      const std::string& name, std::function<void(const std::string&)> done) {
    if (chooser_open) return false;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), parent, action, accept, "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
        if (!name.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name.c_str());
    }
    chooser_open = true;
    g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), new FilePick{std::move(done)});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return true;
}

}  // namespace

void save_text_file(GtkWindow* parent, const std::string& title, const std::string& name, std::string text,
                    Reply reply) {
    // The suggested name comes from the page: only its last part is a name, never a folder.
    const std::string base = std::filesystem::path(name).filename().string();
    auto shared = std::make_shared<Reply>(std::move(reply));
    bool shown = show_file_dialog(parent, title, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", base,
                                  [shared, text = std::move(text)](const std::string& path) {
                                      if (path.empty()) return (*shared)(Answer::success(""));
                                      if (auto err = write_text_file(path, text))
                                          return (*shared)(Answer::failure("The file could not be saved: " + *err));
                                      (*shared)(Answer::success(path));
                                  });
    if (!shown) (*shared)(Answer::success(""));
}

void open_text_file(GtkWindow* parent, const std::string& title, Reply reply) {
    auto shared = std::make_shared<Reply>(std::move(reply));
    bool shown = show_file_dialog(parent, title, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "",
                                  [shared](const std::string& path) {
                                      if (path.empty()) return (*shared)(Answer::success(""));
                                      auto text = read_text_file(path);
                                      if (!text) return (*shared)(Answer::failure("The file could not be read: " + text.error()));
                                      (*shared)(Answer::success(json{{"path", path}, {"text", *text}}));
                                  });
    if (!shown) (*shared)(Answer::success(""));
}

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
