#include "procs/procs.h"

#include "procs/posix_handles.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "os_error.h"

extern char** environ;

namespace ovrel {

namespace {

void make_dirs(const std::filesystem::path& dir) {
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
}

// A killed child must still have its exit status collected, or it lingers as a zombie for the
// life of the app. SIGKILL cannot be ignored, so this wait ends as soon as the kernel has torn
// the process down.
void reap_later(pid_t pid) {
    std::thread([pid] { posix::wait_blocking(pid); }).detach();
}

}  // namespace

Result<std::filesystem::path> root(const App& app) {
    const auto& dir = app.data_dir();
    if (!dir) return Error{dir.error()};
    make_dirs(*dir);
    return *dir;
}

Result<std::filesystem::path> bin(const App& app, const std::string& name) {
    const auto& dir = app.resource_dir();
    if (!dir) return Error{dir.error()};
    return *dir / "bin" / name;
}

Result<std::filesystem::path> logpath(const App& app, const std::string& log) {
    auto dir = root(app);
    if (!dir) return Error{dir.error()};
    auto logs = *dir / "logs";
    make_dirs(logs);
    return logs / (log + ".log");
}

Result<Child> spawn(const App& app, Command cmd, const std::string& log) {
    auto path = logpath(app, log);
    if (!path) return Error{path.error()};

    posix::Fd out(::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!out.valid()) return Error{os_error_text(errno)};
    posix::Fd err(::fcntl(out.get(), F_DUPFD_CLOEXEC, 0));
    if (!err.valid()) return Error{os_error_text(errno)};

    posix::SpawnActions actions;
    posix_spawn_file_actions_adddup2(&actions.fa, out.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions.fa, err.get(), STDERR_FILENO);
    // The child gets the log and the inherited stdin, nothing else of ours (sockets, the
    // webview's pipes).
    posix_spawn_file_actions_addclosefrom_np(&actions.fa, STDERR_FILENO + 1);
    if (cmd.cwd) posix_spawn_file_actions_addchdir_np(&actions.fa, cmd.cwd->c_str());

    posix::SpawnAttr attr;
    posix::Argv argv(cmd.program.string(), cmd.args);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, argv.store[0].c_str(), &actions.fa, &attr.attr, argv.get(), environ);
    if (rc != 0) return Error{os_error_text(rc)};
    return Child(pid);
}

void kill(Slot& slot) {
    std::lock_guard lock(slot.m);
    ++slot.kills;
    if (!slot.child) return;
    pid_t pid = slot.child->pid();
    slot.child.reset();
    ::kill(pid, SIGKILL);  // already gone is fine
    reap_later(pid);
}

void kill_all(Procs& procs, void (*killer)(Slot&)) {
    procs.closing = true;
    for (Slot* slot : {&procs.node, &procs.miner, &procs.stratum, &procs.pool}) killer(*slot);
}

Result<std::filesystem::path> private_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (ec) return Error{os_error_text(ec.value())};
    // Made with its final mode, so there is no moment in which others could open it.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return Error{os_error_text(errno)};
    posix::Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return Error{os_error_text(errno)};
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return Error{os_error_text(errno)};
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0) return Error{os_error_text(errno)};
    return dir;
}

bool alive(Slot& slot) {
    std::lock_guard lock(slot.m);
    if (!slot.child) return false;
    int status;
    pid_t r = ::waitpid(slot.child->pid(), &status, WNOHANG);
    if (r == 0) return true;
    if (r < 0) return true;  // cannot tell: keep treating it as running
    slot.child.reset();
    return false;
}

}  // namespace ovrel
