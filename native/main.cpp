#include <cstdio>

#include "command_line.h"
#include "procs/process_tree.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    if (auto answer = ovrel::answer_command_line({argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0)})) {
        std::fputs(answer->text.c_str(), stdout);
        return answer->status;
    }
    // Before the first thread or child: workers that our children daemonize come back to us.
    ovrel::become_subreaper();
    return ovrel::shell::run(argc, argv);
}
