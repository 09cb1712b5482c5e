#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "command_table.h"
#include "payment_links.h"
#include "procs/procs.h"
#include "shell/gobject_ptr.h"
#include "shell/shell.h"

namespace ovrel::shell {

namespace {

// Everything the running shell needs, alive until the process ends.
struct Shell {
    explicit Shell(Settings s) : settings(std::move(s)) {}
    Procs procs;
    App app = App::from_environment();
    Settings settings;
    GTaskWorker worker{procs};
    Env env{app, procs, worker, settings};
    bool automation = false;
    InstanceLock lock;  // held until the process ends
    GtkApplication* gapp = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    LinkInbox links;  // payment links until the page takes them
};

// Payment links of a later launch: kept for the page, which is told they wait.
void receive_links(Shell& sh, std::vector<std::string> links) {
    for (auto& link : links) sh.links.add(std::move(link));
    if (sh.window) announce_payment_links(sh.view);
}

// The page's own rows: the shell's commands, the close question and the payment links waiting
// for it.
CommandTable page_commands(Shell& sh, GtkWindow* window) {
    CommandTable rows = shell_commands(window);
    for (auto& row : install_close_question(GTK_WIDGET(window), sh.view)) rows.push_back(std::move(row));
    for (auto& row : payment_link_commands(sh.links)) rows.push_back(std::move(row));
    for (auto& row : presence_commands(G_APPLICATION(sh.gapp), window)) rows.push_back(std::move(row));
    return rows;
}

// The window is gone: nothing of ours may outlive it. Children are killed, not asked, and not
// waited for.
void on_destroy(GtkWidget*, gpointer data) {
    auto* sh = static_cast<Shell*>(data);
    try {
        kill_all(sh->procs);
    } catch (const std::exception& e) {
        g_warning("clean-up: %s", e.what());
    }
    sh->window = nullptr;
    sh->view = nullptr;
    g_application_quit(G_APPLICATION(sh->gapp));
}

// Once a second on the main loop, where the slots and the logs' readers live too, so a trim never
// runs between a status read's steps: orphans are collected and the logs kept short, whether or
// not the page is polling.
gboolean on_tend_children(gpointer data) {
    auto* sh = static_cast<Shell*>(data);
    if (!sh->procs.closing) tend_children(sh->app, sh->procs);
    return G_SOURCE_CONTINUE;
}

void on_view_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

// The engine sizes its collector and compiler thread pools to the machine's cores. Each of those
// threads keeps an allocation cache that WebKit's memory scavenger walks several times a second
// for as long as the page does anything, which on a mining machine is always: one page of cards
// needs one marker and one compiler thread. Set before the engine starts here or in the web
// process (which inherits it); a value the user set stays.
void size_engine_threads() {
    g_setenv("JSC_numberOfGCMarkers", "1", FALSE);
    g_setenv("JSC_numberOfDFGCompilerThreads", "1", FALSE);
    g_setenv("JSC_numberOfFTLCompilerThreads", "1", FALSE);
}

// WebKit measures the web process's memory every 30 seconds and, at every measurement, gives back
// what its caches, collector and allocators hold: what is not needed above a conservative share of
// a limit, everything it can above a strict share. The limit it assumes is the machine's memory (at
// most 3 GB), so for this page it never acts, and a page that reads answers changing every few
// seconds keeps what those leave behind. With the default shares of this limit (a third and a half)
// the process gave everything back only when a peak passed 80 MB, and between those it climbed some
// 4 MiB an hour for its first hour and a half. With these it gives back from 40 MB and everything
// from 48 MB, which the page passes whenever it works. Mining with everything on for 55 minutes
// beside a run with the default shares, it went from 55 to 58 MiB while the other held 64-69, its
// peaks at most 69 MB against 81, its CPU the same within 1 %; after their first ten minutes it
// grew 1.3 MiB an hour against 4.9. A killing threshold stays off: the page is never ended for its
// memory.
constexpr guint kWebMemoryLimitMb = 160;
constexpr double kGiveBackShare = 0.25;
constexpr double kGiveBackAllShare = 0.3;

GObjectPtr<WebKitWebContext> new_web_context(WebKitWebsiteDataManager* data) {
    g_autoptr(WebKitMemoryPressureSettings) memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(memory, kWebMemoryLimitMb);
    webkit_memory_pressure_settings_set_conservative_threshold(memory, kGiveBackShare);
    webkit_memory_pressure_settings_set_strict_threshold(memory, kGiveBackAllShare);
    return GObjectPtr<WebKitWebContext>(static_cast<WebKitWebContext*>(g_object_new(
        WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, "memory-pressure-settings", memory, nullptr)));
}

struct Context {
    GObjectPtr<WebKitWebContext> web;
    GObjectPtr<WebKitUserContentManager> ucm;
};

Result<Context> build_context(Shell& sh) {
    if (!page_exists()) return Error{"the page files are missing from the executable"};
    if (!sh.app.data_dir()) return Error{sh.app.data_dir().error()};
    auto base = *sh.app.data_dir() / "webview";
    // The page's storage holds the encrypted keystore: only the user may look into it, also
    // where an earlier run made the folder with looser rights.
    auto storage = private_dir(base / "data");
    if (!storage) return Error{"the page's storage folder: " + storage.error()};
    g_autoptr(WebKitWebsiteDataManager) data = webkit_website_data_manager_new(
        "base-data-directory", (base / "data").c_str(), "base-cache-directory", (base / "cache").c_str(), nullptr);
    auto web = new_web_context(data);
    webkit_web_context_set_cache_model(web.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    register_page_scheme(web.get());
    return Context{std::move(web), GObjectPtr<WebKitUserContentManager>(webkit_user_content_manager_new())};
}

}  // namespace

int run(int argc, char** argv) {
    auto settings = Settings::from_environment();
    if (!settings) {
        std::fprintf(stderr, "error while reading the settings: %s\n", settings.error().c_str());
        return 101;
    }
    size_engine_threads();
    auto* sh = new Shell(std::move(*settings));  // 1. the registry, alive for the whole process
    // Our own flag and payment links go before GTK sees the command line; GTK rejects options
    // it does not know.
    std::vector<std::string> links;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0)
            sh->automation = true;
        else if (is_payment_link_arg(argv[i]))
            links.emplace_back(argv[i]);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    if (!sh->automation) {
        // An inherited inspector address would open a listening port into a wallet.
        g_unsetenv("WEBKIT_INSPECTOR_SERVER");
        g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
    }

    // Before the display is opened or any file of the data folder is touched: a second launch on
    // the same folder hands over and ends here.
    if (auto status = claim_data_folder(sh->app, sh->lock, links)) return *status;
    // This app runs: its own links wait for its page.
    for (auto& link : links) sh->links.add(std::move(link));

    // Before GTK reads the command line, which would take argv[0] instead; it is the Wayland
    // app id and the instance half of WM_CLASS.
    g_set_prgname(kAppId);
    g_autoptr(GError) err = nullptr;
    if (!gtk_init_with_args(&argc, &argv, nullptr, nullptr, nullptr, &err)) {
        std::fprintf(stderr, "error while running the application: %s\n",
                     err ? err->message : "cannot open display");
        return 101;
    }
    g_set_application_name(kProductName);
    set_program_class();
    sh->gapp = register_application(sh->app, &sh->window,
                                    [sh](std::vector<std::string> later) { receive_links(*sh, std::move(later)); });

    // Children an earlier run left behind (it was killed outright, or crashed) go back into their
    // slots before the page can ask for a start.
    adopt_leftovers(sh->app, sh->procs);
    g_timeout_add_seconds(1, on_tend_children, sh);

    auto ctx = build_context(*sh);
    if (!ctx) {
        std::fprintf(stderr, "error while creating the application context: %s\n", ctx.error().c_str());
        return 101;
    }

    // Widgets are owned by their container from here on: the view by the window, the window by
    // GTK's list of toplevels until it is destroyed.
    GtkWidget* window = gtk_application_window_new(sh->gapp);
    sh->window = window;
    WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx->web.get(),
                                                       "user-content-manager", ctx->ucm.get(),
                                                       "is-controlled-by-automation", sh->automation, nullptr));
    sh->view = view;
    install_navigation_policy(view);  // 2. the URL opener
    set_icon_once_loaded(GTK_WINDOW(window), view);
    install_bridge(ctx->ucm.get(), view, sh->env, sh->settings,  // 3. the command handler
                   command_table_with(page_commands(*sh, GTK_WINDOW(window)), desktop_notifier(sh->gapp, &sh->window)));
    WebKitSettings* ws = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(ws, sh->automation);
    webkit_settings_set_javascript_can_open_windows_automatically(ws, FALSE);
    // The page is cards, figures and two small canvases: painting it on the CPU costs less at
    // start than setting up GPU compositing, keeps some 90 MiB of GL buffers out of memory, and
    // leaves the graphics card to the miner.
    webkit_settings_set_hardware_acceleration_policy(ws, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (sh->automation) allow_automation(ctx->web.get(), view);

    gtk_window_set_title(GTK_WINDOW(window), kProductName);
    gtk_window_set_role(GTK_WINDOW(window), "main");
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 780);
    gtk_widget_set_size_request(window, 720, 560);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), sh);  // 4. the window-event handler
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), window);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

    webkit_web_view_load_uri(view, kStartPage);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(GTK_WIDGET(view));
    end_like_a_window_close(window, sh->procs, G_APPLICATION(sh->gapp));
    return run_application(sh->gapp);
}

}  // namespace ovrel::shell
