#pragma once
// The window, the webview and the pieces that tie them to the command bridge. The only code in
// the program that includes GTK or WebKit headers.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "app.h"
#include "app_origin.h"
#include "bridge/bridge.h"
#include "instance_lock.h"
#include "notify/commands.h"
#include "settings.h"

namespace ovrel::shell {

inline constexpr const char* kScheme = kAppScheme;
inline constexpr const char* kStartPage = kAppStartPage;

int run(int argc, char** argv);

// Serves the compiled-in page files at ovrel://app/ with the page's security policy.
void register_page_scheme(WebKitWebContext* ctx);
bool page_exists();

// Opens external links in the system's default application and keeps the window on the page.
void install_navigation_policy(WebKitWebView* view);

// The shell's own rows of the command table: commands that need GTK, parented on `window`.
CommandTable shell_commands(GtkWindow* window);

// The session's readings for the page's autopilot: idle time and screen lock (the X server, then
// the session bus of `app`), and another program's full screen.
CommandTable presence_commands(GApplication* app, GtkWindow* window);

// Sends the page's notifications through `app` while `*window` is not focused; clicking one
// raises the window.
Notifier desktop_notifier(GtkApplication* app, GtkWidget** window);

// Opens the desktop's file chooser over `parent` and answers the chosen path, or "" when the
// user cancels.
void choose_file(GtkWindow* parent, const std::string& title, Reply reply);

// The desktop's save dialog over `parent` (`name` suggested); writes `text` to the file chosen
// and answers its path, or "" when the user cancels.
void save_text_file(GtkWindow* parent, const std::string& title, const std::string& name, std::string text,
                    Reply reply);

// The desktop's open dialog over `parent`; answers {path, text} of the file chosen (a bounded,
// UTF-8 text file), or "" when the user cancels.
void open_text_file(GtkWindow* parent, const std::string& title, Reply reply);

// window.ovrel.invoke(name, args), answered from `table` with `env`.
void install_bridge(WebKitUserContentManager* ucm, WebKitWebView* view, Env& env, const Settings& settings,
                    CommandTable table);

// The class the desktop matches to the launcher (call after GTK is initialised, before any
// window is realised).
void set_program_class();

// Gives `window` (and the dialogs to come) the application's icon once `view`, inside it, has
// loaded its first page.
void set_icon_once_loaded(GtkWindow* window, WebKitWebView* view);

// Lets WebKitWebDriver drive this window when the program was started with --automation.
void allow_automation(WebKitWebContext* ctx, WebKitWebView* view);

// One app per data folder. Before GTK opens the display: takes the folder's lock into `lock`, or
// hands over to the app that holds it (with the payment `links` of this launch) and answers the
// status this process exits with.
std::optional<int> claim_data_folder(const App& app, InstanceLock& lock, const std::vector<std::string>& links);
// What the running app does with the payment links of a later launch.
using LinkHandler = std::function<void(std::vector<std::string>)>;
// After GTK is initialised: the application, registered on the session bus where there is one;
// a later launch on the same data folder raises `*window` and hands its links to `on_links`.
GtkApplication* register_application(const App& app, GtkWidget** window, LinkHandler on_links);
int run_application(GtkApplication* app);

// Tells the page in `view` that payment links wait for it (take_payment_links); a page that is
// not loaded yet takes them when it starts.
void announce_payment_links(WebKitWebView* view);

// The close button asks the page first while it wants that (close_guard, close_reply): the
// page's rows of the command table.
CommandTable install_close_question(GtkWidget* window, WebKitWebView* view);

// SIGTERM, SIGINT, SIGHUP and the loss of the display end the app as closing `window` does.
void end_like_a_window_close(GtkWidget* window, Procs& procs, GApplication* app);

class GTaskWorker final : public Worker {
public:
    explicit GTaskWorker(const Procs& procs) : procs_(procs) {}
    void run(std::function<MainThreadStep()> work) override;

private:
    const Procs& procs_;
};

}  // namespace ovrel::shell
