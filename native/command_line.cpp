/*
 * Looks through the program's arguments for a help or version request and builds the text that
 * answers it. answer_command_line walks the arguments in order and returns the finished text with
 * exit status 0, or nothing, in which case start-up goes on to the shell. Both texts are assembled
 * from shared constants, and no state is kept between calls.
 */
#include "command_line.h"

#include <string_view>

#include "app.h"
#include "settings.h"

namespace ovrel {

std::optional<CommandLineAnswer> answer_command_line(std::span<const char* const> args) {
    for (const char* arg : args) {
        // A null pointer is read as an empty argument, because building a string_view from null is
        // undefined; the empty text matches no option.
        std::string_view a = arg ? arg : "";
        // Leaves the loop before later arguments are compared, so `-- --help` ends in the empty
        // answer.
        if (a == "--") break;
        // Returning at the first match lets the order decide: `--version --help` prints the
        // version.
        if (a == "--help" || a == "-h") return CommandLineAnswer{help_text(), 0};
        if (a == "--version" || a == "-V") return CommandLineAnswer{version_text(), 0};
    }
    return std::nullopt;
}

std::string version_text() { return std::string(kProductName) + " " + kVersion + "\n"; }

std::string help_text() {
    // The leading std::string turns each + into a concatenation, since two C strings cannot be
    // added. Defaults and folder names come from the constants, so the help follows when one
    // changes.
    return std::string("Usage: ovrel-desktop [OPTION...]\n"
                       "\n") +
           kProductName + " " + kVersion +
           ": a wallet, full node and miner for the Ovrel coin in one window.\n"
           "\n"
           "Options:\n"
           "  -h, --help            show this help and exit\n"
           "  -V, --version         show the version and exit\n"
           "  --display=DISPLAY     the X display to open (GTK's other options apply too)\n"
           "  --automation          let WebKitWebDriver drive the window (for tests)\n"
           "\n"
           "A payment link given as an argument (ovrel:ADDRESS?amount=OVL&label=TEXT) opens in the\n"
           "wallet's Send form, in the window already running if there is one, for review; nothing\n"
           "is sent without the user.\n"
           "\n"
           "Environment:\n"
           "  OVREL_API             address of the explorer REST service\n"
           "  OVREL_EXPLORER        address of the explorer web site\n"
           "  OVREL_COORD           address of the AI-mining coordinator\n"
           "  OVREL_PUBLIC_IP_URL   address of the what-is-my-IP service\n"
           "                        (default " +
           kDefaultPublicIpUrl +
           ")\n"
           "  OVREL_HWMON_DIR       folder of the graphics cards whose hwmon sensors give their\n"
           "                        temperature and power (default " +
           kDefaultHwmonDir +
           ")\n"
           "  OVREL_NVIDIA_SMI      the tool that reports a card's temperature and power where\n"
           "                        installed (default " +
           kDefaultNvidiaSmi +
           " on the PATH)\n"
           "  OVREL_RESOURCE_DIR    folder whose bin/ holds the node and mining programs\n"
           "                        (default: ../" +
           kInstalledResourceSubdir +
           " beside an installed executable,\n"
           "                        else the executable's own folder)\n"
           "  XDG_DATA_HOME         where the data folder " +
           kAppId +
           " is kept: logs, node data,\n"
           "                        the page's storage (default ~/.local/share)\n";
}

}  // namespace ovrel
