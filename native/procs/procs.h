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
#include "result.h"

namespace ovrel {

// A started process. Owning one means being the only party that may signal it or collect its
// exit status; dropping it releases that claim without touching the process.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    Child& operator=(Child&& other) noexcept {
        pid_ = std::exchange(other.pid_, -1);
        return *this;
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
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

struct Slot {
    std::mutex m;
    std::optional<Child> child;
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
};

Result<std::filesystem::path> root(const App& app);
Result<std::filesystem::path> bin(const App& app, const std::string& name);
Result<std::filesystem::path> logpath(const App& app, const std::string& log);
Result<Child> spawn(const App& app, Command cmd, const std::string& log);
void kill(Slot& slot);
bool alive(Slot& slot);

// What the window's clean-up does: the registry is marked closing and every role's child is
// killed, the node first since the miners and the bridge feed on it. `killer` is swappable so the
// order can be observed: a killed child cannot record when its SIGKILL came.
void kill_all(Procs& procs, void (*killer)(Slot&) = kill);

// `dir` with its parents, the last folder only for the user (mode 0700; an existing one is
// tightened to it): for what must stay private, such as the page's storage.
Result<std::filesystem::path> private_dir(const std::filesystem::path& dir);

}  // namespace ovrel
