#include "procs/procs.h"

#include "procs/posix_handles.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <string_view>

#include "node/daemon_cmdline.h"
#include "os_error.h"
#include "procs/leftover_record.h"
#include "procs/log_trim.h"
#include "procs/process_identity.h"

extern char** environ;

namespace ovrel {

namespace {

void make_dirs(const std::filesystem::path& dir) {
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
}

// An adopted child's pid is checked against its recorded start time first: the number may
// belong to an unrelated program by now. Its group is only signalled if it still leads one.
pid_t adopted_group(const Child& c) {
    if (!same_process_alive(c.pid(), c.start_time())) return 0;
    if (::getpgid(c.pid()) == c.pid()) return c.pid();
    ::kill(c.pid(), SIGKILL);
    return 0;
}

// The environment we run with, the role's marker put in (in place of any inherited one).
std::vector<std::string> child_environment(const std::string& tag) {
    std::vector<std::string> out;
    const std::string prefix = std::string(kRoleTagVar) + "=";
    for (char** e = environ; e && *e; ++e)
        if (std::string_view(*e).substr(0, prefix.size()) != prefix) out.emplace_back(*e);
    out.push_back(prefix + tag);
    return out;
}

void note_child(const App& app, Child& child, const std::string& log, const std::filesystem::path& program,
                const std::string& note) {
    const auto& dir = app.data_dir();
    auto stat = read_proc_stat(child.pid());
    if (!dir || !stat) return;
    auto path = record_path(*dir, log);
    // Without the record the child still runs; only a later run after a crash would miss it.
    if (write_record(path, LeftoverRecord{child.pid(), stat->start_time, log, program.string(), note, child.tag()}))
        return;
    child.set_record(path, stat->start_time);
}

// Seconds since the process started, from the boot-relative clock the kernel gives both in.
std::optional<double> process_age_secs(std::uint64_t start_time) {
    std::ifstream in("/proc/uptime");
    double up = 0;
    long ticks = ::sysconf(_SC_CLK_TCK);
    if (!(in >> up) || ticks <= 0) return std::nullopt;
    double age = up - static_cast<double>(start_time) / static_cast<double>(ticks);
    return age < 0 ? 0 : age;
}

}  // namespace

void Child::forget_record() {
    if (!record_.empty()) remove_record(record_);
    record_.clear();
}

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

Result<Child> spawn(const App& app, Command cmd, const std::string& log, const std::string& note) {
    auto path = logpath(app, log);
    if (!path) return Error{path.error()};

    keep_previous_log(*path);
    // Appending: whatever a trim does to the file, the child's writes land at its end.
    posix::Fd out(::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666));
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

    posix::SpawnAttr attr(POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr.attr, 0);
    posix::Argv argv(cmd.program.string(), cmd.args);
    std::string tag = new_role_tag(log);
    auto envs = child_environment(tag);
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, argv.store[0].c_str(), &actions.fa, &attr.attr, argv.get(), envp.data());
    if (rc != 0) return Error{os_error_text(rc)};
    Child child(pid, std::move(tag));
    note_child(app, child, log, cmd.program, note);
    return child;
}

void kill(Slot& slot) {
    std::lock_guard lock(slot.m);
    ++slot.kills;
    slot.last_end.reset();
    slot.leader_end.reset();
    if (!slot.child) return;
    Child child = std::move(*slot.child);
    slot.child.reset();
    if (child.adopted()) {
        kill_tree(child.tag(), adopted_group(child));
    } else if (!child.leader_reaped()) {
        // Not yet collected, so the pid still names our child and its group: both are safe to
        // signal until its status is collected, which waits for the kill.
        kill_tree(child.tag(), child.pid());
        reap_in_background(child.pid());
    } else {
        kill_tree(child.tag(), 0);
    }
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
    Child& child = *slot.child;
    if (child.adopted()) {
        // Not ours to wait for: how an adopted process ended is known only as an end.
        if (same_process_alive(child.pid(), child.start_time())) return true;
        if (!slot.leader_end) slot.leader_end = ChildEnd{};
    } else if (!child.leader_reaped()) {
        int status;
        pid_t r = ::waitpid(child.pid(), &status, WNOHANG);
        if (r == 0) return true;
        if (r < 0) return true;  // cannot tell: keep treating it as running
        child.set_leader_reaped();
        slot.leader_end = end_of(status);
    }
    // The first process has ended; a worker it left behind still counts as the role running.
    if (!tree_members(child.tag(), 0).empty()) return true;
    slot.child.reset();
    slot.last_end = slot.leader_end.value_or(ChildEnd{});
    slot.leader_end.reset();
    return false;
}

ChildEnd end_of(int wait_status) {
    if (WIFEXITED(wait_status)) return {WEXITSTATUS(wait_status), std::nullopt};
    if (WIFSIGNALED(wait_status)) return {std::nullopt, WTERMSIG(wait_status)};
    return {};
}


namespace {

// Whether a child of the app has ended and waits to be collected, asked without collecting it.
// Looking for orphans costs a read of every process's stat; with no child of ours waiting, there
// is nothing to collect, and a once-a-second scan of the whole machine would be work for nothing.
bool a_child_waits() {
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;  // ECHILD: none at all
    return info.si_pid != 0;
}

}  // namespace

void tend_children(const App& app, Procs& procs) {
    if (a_child_waits()) tend_orphans(procs);
    const auto& dir = app.data_dir();
    if (!dir) return;
    for (const char* role : {"node", "miner", "stratum", "pool"}) trim_log(*dir / "logs" / (std::string(role) + ".log"));
}

void tend_orphans(Procs& procs) {
    std::set<pid_t> leaders;
    for (Slot* slot : {&procs.node, &procs.miner, &procs.stratum, &procs.pool}) {
        std::lock_guard lock(slot->m);
        if (slot->child && !slot->child->adopted() && !slot->child->leader_reaped()) leaders.insert(slot->child->pid());
    }
    procs.reaper.pass(leaders);
}

namespace {

std::optional<RoleProgram> role_program(const App& app, const std::filesystem::path& data_dir,
                                        const std::string& role, const LeftoverRecord& record) {
    auto installed = [&](const char* name) -> std::optional<RoleProgram> {
        auto path = bin(app, name);
        if (!path) return std::nullopt;
        return RoleProgram{*path, {}, false};
    };
    if (role == "node") {
        auto program = installed(kNodeProgram);
        if (!program) return std::nullopt;
        const bool archival = record.note == "public-archival";
        const NodeMode mode{record.note != "local", archival};
        program->required_arg = "--appdir=" + data_folder(data_dir, mode).string();
        return program;
    }
    if (role == "miner") return installed(kMinerProgram);
    if (role == "stratum") return installed(kStratumProgram);
    if (role == "pool") return RoleProgram{record.program, {}, true};
    return std::nullopt;
}

}  // namespace

void adopt_leftovers(const App& app, Procs& procs) {
    const auto& dir = app.data_dir();
    if (!dir) return;
    const std::pair<const char*, Slot*> roles[] = {
        {"node", &procs.node}, {"miner", &procs.miner}, {"stratum", &procs.stratum}, {"pool", &procs.pool}};
    for (auto [role, slot] : roles) {
        auto path = record_path(*dir, role);
        auto record = read_record(path);
        auto expected = record ? role_program(app, *dir, role, *record) : std::nullopt;
        if (!expected || !adoptable(*record, role, observe(record->pid), *expected)) {
            remove_record(path);
            continue;
        }
        slot->store(Child::from_earlier_run(record->pid, record->start_time, path, record->tag));
        if (slot == &procs.node) {
            procs.node_mode.set(record->note);
            auto age = process_age_secs(record->start_time).value_or(0);
            procs.node_started.set(Clock::now() - std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double>(age)));
        }
    }
}

}  // namespace ovrel
