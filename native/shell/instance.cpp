// One app per data folder. The folder's lock decides (it works with or without a session bus);
// the session bus, where there is one, only carries the hand-over: a second launch asks the
// running app to raise its window and ends with status 0.
//
// The bus name org.ovrel.desktop is one per session, while apps on different data folders may
// run side by side in one session (tests do, with their own XDG_DATA_HOME each). So the app that
// owns the name checks that a hand-over comes from its own data folder, and an app that finds
// the name owned by another folder's app runs without it (non-unique).
//
// A launch with a payment link ("ovrel:…", from the desktop's handler for the scheme) carries it
// along; the running app keeps it for its page and raises the window.
#include <cstdio>
#include <vector>

#include "instance_lock.h"
#include "payment_links.h"
#include "shell/gobject_ptr.h"
#include "shell/shell.h"

namespace ovrel::shell {

namespace {

// What a running app answers a launch for another data folder that reached it over the bus.
constexpr int kAnotherDataFolder = 3;
constexpr GApplicationFlags kFlags =
    static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_SEND_ENVIRONMENT);

char* one_arg[] = {const_cast<char*>(kAppId), nullptr};

// Asks the app that owns the bus name to raise its window, passing `links` on. Opens neither the
// display nor a file of the data folder; true only when that app says it holds this folder.
bool hand_over(const std::vector<std::string>& links) {
    GObjectPtr<GApplication> app(g_application_new(kAppId, kFlags));
    g_autoptr(GError) err = nullptr;
    if (!g_application_register(app.get(), nullptr, &err) || !g_application_get_is_remote(app.get())) return false;
    std::vector<char*> argv{one_arg[0]};
    for (const auto& link : links) argv.push_back(const_cast<char*>(link.c_str()));
    argv.push_back(nullptr);
    return g_application_run(app.get(), static_cast<int>(argv.size() - 1), argv.data()) == 0;
}

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec1, ec2;
    return std::filesystem::weakly_canonical(a, ec1) == std::filesystem::weakly_canonical(b, ec2);
}

struct Primary {
    std::filesystem::path data_dir;
    GtkWidget** window;
    LinkHandler on_links;
};

// The payment links of a handed-over launch; its other arguments mean nothing to a running app.
std::vector<std::string> links_of(GApplicationCommandLine* cl) {
    int argc = 0;
    g_auto(GStrv) argv = g_application_command_line_get_arguments(cl, &argc);
    if (argc < 2) return {};
    return payment_links_in({const_cast<const char* const*>(argv) + 1, static_cast<size_t>(argc - 1)});
}

int on_command_line(GApplication*, GApplicationCommandLine* cl, gpointer data) {
    // Our own launch: the window is already there.
    if (!g_application_command_line_get_is_remote(cl)) return 0;
    auto* p = static_cast<Primary*>(data);
    auto theirs = data_dir_for(g_application_command_line_getenv(cl, "XDG_DATA_HOME"),
                               g_application_command_line_getenv(cl, "HOME"));
    if (!theirs || !same_folder(*theirs, p->data_dir)) return kAnotherDataFolder;
    if (auto links = links_of(cl); !links.empty() && p->on_links) p->on_links(std::move(links));
    if (*p->window) gtk_window_present(GTK_WINDOW(*p->window));
    return 0;
}

GtkApplication* registered(GApplicationFlags flags, Primary* primary) {
    GtkApplication* app = gtk_application_new(kAppId, flags);
    g_signal_connect(app, "command-line", G_CALLBACK(on_command_line), primary);
    g_autoptr(GError) err = nullptr;
    if (!g_application_register(G_APPLICATION(app), nullptr, &err))
        std::fprintf(stderr, "warning: the application could not register: %s\n", err ? err->message : "");
    return app;
}

}  // namespace

std::optional<int> claim_data_folder(const App& app, InstanceLock& lock, const std::vector<std::string>& links) {
    // Without a data folder the context fails later with its own message.
    if (!app.data_dir()) return std::nullopt;
    auto attempt = take_instance_lock(*app.data_dir());
    switch (attempt.state) {
    case LockState::Taken:
        lock = std::move(attempt.lock);
        return std::nullopt;
    case LockState::Failed:
        // A folder that cannot hold the lock fails the app's own files soon enough; refusing to
        // start over the lock alone would only hide that message.
        std::fprintf(stderr, "warning: cannot lock the data folder: %s\n", attempt.error.c_str());
        return std::nullopt;
    case LockState::HeldElsewhere:
        break;
    }
    if (hand_over(links)) return 0;
    std::fprintf(stderr, "%s is already running for this data folder (%s).\n", kProductName,
                 app.data_dir()->c_str());
    return 1;
}

GtkApplication* register_application(const App& app, GtkWidget** window, LinkHandler on_links) {
    auto* primary = new Primary{app.data_dir() ? *app.data_dir() : std::filesystem::path(), window,
                                std::move(on_links)};  // lives as long as the app
    GtkApplication* gapp = registered(kFlags, primary);
    if (g_application_get_is_remote(G_APPLICATION(gapp))) {
        // The name belongs to an app on another data folder (ours is locked by us).
        g_object_unref(gapp);
        gapp = registered(static_cast<GApplicationFlags>(kFlags | G_APPLICATION_NON_UNIQUE), primary);
    }
    return gapp;
}

int run_application(GtkApplication* app) { return g_application_run(G_APPLICATION(app), 1, one_arg); }

}  // namespace ovrel::shell
