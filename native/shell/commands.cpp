#include "shell/shell.h"

namespace ovrel::shell {

// Commands that need the window (a dialog, a file chooser) join the table here, so that the
// bridge itself never includes GTK.
CommandTable shell_commands(GtkWindow*) { return {}; }

}  // namespace ovrel::shell
