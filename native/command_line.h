#pragma once
// The options answered before the shell starts, so that `--version` and `--help` work from a
// terminal without a display.
#include <optional>
#include <span>
#include <string>

namespace ovrel {

struct CommandLineAnswer {
    std::string text;  // for standard output
    int status;
};

// `args` is argv without the program name. The first of --help/-h and --version/-V decides;
// anything after "--" is not an option. Every other argument is left to the shell (GTK's own
// options, --automation, a payment link "ovrel:…").
std::optional<CommandLineAnswer> answer_command_line(std::span<const char* const> args);

std::string version_text();
std::string help_text();

}  // namespace ovrel
