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
        {"save_text_file", {{"title", ArgType::OptString}, {"name", ArgType::String}, {"text", ArgType::String}},
         [window](Env&, const Args& a, Reply r) {
             save_text_file(window, a["title"].is_string() ? a["title"].get<std::string>() : "Save", a["name"].get<std::string>(),
                            a["text"].get<std::string>(), std::move(r));
         }},
        {"open_text_file", {{"title", ArgType::OptString}},
         [window](Env&, const Args& a, Reply r) {
             open_text_file(window, a["title"].is_string() ? a["title"].get<std::string>() : "Open", std::move(r));
         }},
    };
}

}  // namespace ovrel::shell
