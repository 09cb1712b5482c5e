#include "procs/run_tool.h"

#include "procs/posix_handles.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace ovrel {

namespace {

using Clock = std::chrono::steady_clock;

// Beyond this the output is drained but not kept: no helper we run says anything useful in
// more, and a runaway tool must not fill memory.
constexpr size_t kMaxOutput = 16 << 20;

// Reads what the pipe holds now; false once the writer side is closed.
bool drain(int fd, std::string& out) {
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            if (out.size() < kMaxOutput) out.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

}  // namespace

std::optional<std::string> run_to_completion(const std::string& program, const std::vector<std::string>& args,
                                             std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return std::nullopt;
    posix::Fd rd(p[0]), wr(p[1]);

    posix::SpawnActions actions;
    posix_spawn_file_actions_addopen(&actions.fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions.fa, wr.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions.fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions.fa, STDERR_FILENO + 1);

    // Its own process group, so that a tool that is out of time goes down with whatever it
    // started (a wrapper script's children would otherwise keep running, holding the pipe).
    posix::SpawnAttr attr(POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr.attr, 0);
    posix::Argv argv(program, args);

    pid_t pid = -1;
    if (::posix_spawnp(&pid, program.c_str(), &actions.fa, &attr.attr, argv.get(), environ) != 0) return std::nullopt;
    wr.reset();
    ::fcntl(rd.get(), F_SETFL, ::fcntl(rd.get(), F_GETFL) | O_NONBLOCK);

    std::string out;
    bool open = true;
    bool exited = false;
    for (;;) {
        if (!exited) {
            int status;
            pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid || (r < 0 && errno != EINTR)) exited = true;
        }
        if (open) open = drain(rd.get(), out);
        // Done when the tool has ended and said all it will: either the pipe is closed, or
        // the tool is gone and what it left in the pipe is read (something it started may
        // still hold the pipe open; its output is not the answer).
        if (exited) return out;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        if (open) {
            // Wake for output, or now and then to see whether the tool has ended.
            pollfd pfd{rd.get(), POLLIN, 0};
            ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left, 50)));
        } else {
            ::usleep(static_cast<useconds_t>(std::min<long long>(left, 5) * 1000));
        }
    }
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    posix::wait_blocking(pid);
    return std::nullopt;
}

}  // namespace ovrel
