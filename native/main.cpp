/*
 * Runs the shell unless the arguments alone yield an answer to print.
 */
#include <cstdio>

#include "command_line.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    // An argc of 0 gives 0 here, not a wrapped -1.
    if (auto answer = ovrel::answer_command_line({argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0)})) {
        std::fputs(answer->text.c_str(), stdout);
        return answer->status;
    }
    return ovrel::shell::run(argc, argv);
}
