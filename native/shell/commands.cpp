#include "shell/shell.h"

namespace ovrel::shell {

// Commands that need the window (a dialog, a file chooser) join the table here, so that the
// bridge itself never includes GTK.
CommandTable shell_commands(GtkWindow* window) {
    return {
        {"choose_file", {{"title", ArgType::OptString}},
         [window](Env&, const Args& a, Reply r) {
             choose_file(window, a["title"].is_string() ? a["title"].get<std::string>() : "Choose a file", std::move(r));
         }},
    };
}

}  // namespace ovrel::shell
