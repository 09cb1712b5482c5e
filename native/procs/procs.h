#pragma once
// The registry of the four child programs the app runs, and the helpers that find their folders
// and start, test and kill them. Every helper answers errors as values.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app.h"
#include "procs/process_tree.h"
#include "result.h"

namespace ovrel {

// A started process and the tree it grows. Owning one means being the only party that may
// signal it or collect its exit status; dropping it releases that claim without touching the
// process, and removes the note on disk that a later run would otherwise use to take the
// process back. The tree is everything carrying the child's marker (see process_tree.h); the
// role runs while any of it lives, also after the first process has ended.
// An adopted child was started by an earlier run of the app: it is not our child (its exit
// status goes to whoever inherited it), so it is tested by pid and start time, never waited for.
class Child {
public:
    explicit Child(pid_t pid, std::string tag = {}) : pid_(pid), tag_(std::move(tag)) {}
    static Child from_earlier_run(pid_t pid, std::uint64_t start_time, std::filesystem::path record,
                                  std::string tag = {}) {
        Child c(pid, std::move(tag));
        c.adopted_ = true;
        c.start_time_ = start_time;
        c.record_ = std::move(record);
        return c;
    }
    ~Child() { forget_record(); }
    Child(Child&& other) noexcept { take(other); }
    Child& operator=(Child&& other) noexcept {
        if (this != &other) {
            forget_record();
            take(other);
        }
        return *this;
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool adopted() const { return adopted_; }
    std::uint64_t start_time() const { return start_time_; }
    const std::filesystem::path& record() const { return record_; }
    // The marker its tree carries; "" for a child started without one.
    const std::string& tag() const { return tag_; }
    // The first process has ended and its exit status is collected: from now on its pid may name
    // anybody, and the tree is known by its marker alone.
    bool leader_reaped() const { return leader_reaped_; }
    void set_leader_reaped() { leader_reaped_ = true; }
    void set_record(std::filesystem::path record, std::uint64_t start_time) {
        record_ = std::move(record);
        start_time_ = start_time;
    }

private:
    void take(Child& other) {
        pid_ = std::exchange(other.pid_, -1);
        adopted_ = std::exchange(other.adopted_, false);
        leader_reaped_ = std::exchange(other.leader_reaped_, false);
        start_time_ = std::exchange(other.start_time_, 0);
        record_ = std::exchange(other.record_, {});
        tag_ = std::exchange(other.tag_, {});
    }
    void forget_record();

    pid_t pid_ = -1;
    bool adopted_ = false;
    bool leader_reaped_ = false;
    std::uint64_t start_time_ = 0;
    std::filesystem::path record_;
    std::string tag_;
};

// What to start: the program, its arguments (without argv[0]) and optionally a working folder.
struct Command {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::optional<std::filesystem::path> cwd;
};

// Procs is touched only on the main thread: commands start there, and work moved to a worker
// thread gets copies of what it needs and hands back a main-thread step. Its fields keep their
// own locks anyway; uncontended they cost next to nothing, and a slip that touches a slot from
// a worker then stays a slow path instead of a data race on a child's pid.
template <class T>
class Locked {
public:
    T get() const {
        std::lock_guard lock(m_);
        return value_;
    }
    void set(T v) {
        std::lock_guard lock(m_);
        value_ = std::move(v);
    }

private:
    mutable std::mutex m_;
    T value_{};
};

// How a child that the liveness test found gone had ended: its exit status or the signal that
// ended it. An adopted child is not ours to wait for, so its end is known only as an end.
struct ChildEnd {
    std::optional<int> exit_status;
    std::optional<int> signal;

    bool operator==(const ChildEnd&) const = default;
};

struct Slot {
    std::mutex m;
    std::optional<Child> child;
    // The end of the last child that ended by itself; a stored child or a kill clears it.
    std::optional<ChildEnd> last_end;
    // How the first process ended while workers it left behind still ran: the tree's end, once
    // they are gone too.
    std::optional<ChildEnd> leader_end;
    // Counts kills, including kills of an empty slot. A start that waits (on a worker) before it
    // spawns notes this first and spawns only if no kill came in between: a Stop pressed while a
    // start was still on its way must win.
    std::uint64_t kills = 0;

    bool occupied() {
        std::lock_guard lock(m);
        return child.has_value();
    }
    // Stores a freshly spawned child; the slot's own lock is taken only for the store.
    void store(Child c) {
        std::lock_guard lock(m);
        child = std::move(c);
        last_end.reset();
        leader_end.reset();
    }
    // A start under way: an end from before it is no end of what it starts, even if it fails.
    void forget_end() {
        std::lock_guard lock(m);
        last_end.reset();
    }
    std::optional<ChildEnd> ended() {
        std::lock_guard lock(m);
        return last_end;
    }
    std::uint64_t generation() {
        std::lock_guard lock(m);
        return kills;
    }

    // A start that waits before it spawns (a public node's address probe) holds the slot as
    // starting; a start that arrives meanwhile queues behind it instead of racing it to the
    // spawn. Both are main-thread work, like every other use of Procs.
    bool starting() const { return start_under_way_; }
    void begin_start() { start_under_way_ = true; }
    void queue_behind_start(std::function<void()> then) { queued_.push_back(std::move(then)); }
    // Ends the start under way and hands back what queued behind it, in arrival order.
    std::vector<std::function<void()>> end_start() {
        start_under_way_ = false;
        return std::exchange(queued_, {});
    }

private:
    bool start_under_way_ = false;
    std::vector<std::function<void()>> queued_;
};

using Clock = std::chrono::steady_clock;

struct Procs {
    Locked<std::string> node_mode;
    Locked<std::optional<Clock::time_point>> node_started;
    Slot node;
    Slot miner;
    Slot stratum;
    Slot pool;
    // Set by the window's clean-up. A continuation that comes back from a worker after it must
    // not spawn: nothing would ever kill that child.
    bool closing = false;
    OrphanReaper reaper;
};

// The programs the app installs in the resource folder's bin/ for its roles. The pool engine is
// the user's own program, wherever it lies.
inline constexpr const char* kNodeProgram = "ovreld";
inline constexpr const char* kMinerProgram = "ovrelminer";
inline constexpr const char* kStratumProgram = "ovrel-stratum";

Result<std::filesystem::path> root(const App& app);
Result<std::filesystem::path> bin(const App& app, const std::string& name);
Result<std::filesystem::path> logpath(const App& app, const std::string& log);
// The child leads a process group of its own and carries a fresh marker of its role in its
// environment, so that a kill reaches everything it started in turn (a start script's miner, a
// worker that daemonized). Its log is opened for appending and starts empty; the previous run's
// log is kept as <log>.log.1 first. It is noted under the log's name in <data>/children for a
// later run; `note` goes into that record (the node's mode).
Result<Child> spawn(const App& app, Command cmd, const std::string& log, const std::string& note = {});
// Kills the child's whole tree: its process group and everything carrying its marker. An adopted
// child's own pid is signalled only while it still names the process that was recorded.
void kill(Slot& slot);
// True while any process of the child's tree runs. The first process is asked with waitpid (an
// adopted one by its pid and start time); once it has ended, the tree by its marker. A tree found
// gone leaves the slot, and how its first process ended stays in the slot's `last_end`.
bool alive(Slot& slot);

// What a wait status says about an end.
ChildEnd end_of(int wait_status);

// At start-up, before any command: every recorded child that still runs its role's own program
// (see RoleProgram; the node also on its own data folder) is put back into its slot (the node
// with its mode and age); every other record is dropped and its process left alone.
void adopt_leftovers(const App& app, Procs& procs);

// Housekeeping for the main loop, every second or so: orphans of the trees that ended are
// collected, and every role's log is kept under its size limit.
void tend_children(const App& app, Procs& procs);
// The orphan collection of `tend_children` alone, whether or not a child is known to wait.
void tend_orphans(Procs& procs);

// What the window's clean-up does: the registry is marked closing and every role's child is
// killed, the node first since the miners and the bridge feed on it. `killer` is swappable so the
// order can be observed: a killed child cannot record when its SIGKILL came.
void kill_all(Procs& procs, void (*killer)(Slot&) = kill);

// `dir` with its parents, the last folder only for the user (mode 0700; an existing one is
// tightened to it): for what must stay private, such as the page's storage.
Result<std::filesystem::path> private_dir(const std::filesystem::path& dir);

}  // namespace ovrel
