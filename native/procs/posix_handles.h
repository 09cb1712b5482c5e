#pragma once
// Owners for the POSIX handles that starting a child needs, shared by every launcher.
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace ovrel::posix {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

struct SpawnActions {
    posix_spawn_file_actions_t fa;
    SpawnActions() { posix_spawn_file_actions_init(&fa); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&fa); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
};

// Spawn attributes that give the child a clean signal state: GTK's process may block signals
// or ignore SIGPIPE, and a child must inherit neither. `extra_flags` adds e.g. a new group.
struct SpawnAttr {
    posix_spawnattr_t attr;
    explicit SpawnAttr(short extra_flags = 0) {
        posix_spawnattr_init(&attr);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGCHLD);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | extra_flags));
    }
    ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
    SpawnAttr(const SpawnAttr&) = delete;
    SpawnAttr& operator=(const SpawnAttr&) = delete;
};

// argv for posix_spawn: the strings stay owned here for as long as the call needs them.
struct Argv {
    std::vector<std::string> store;
    std::vector<char*> ptrs;
    Argv(std::string program, const std::vector<std::string>& args) {
        store.reserve(args.size() + 1);
        store.push_back(std::move(program));
        store.insert(store.end(), args.begin(), args.end());
        for (auto& a : store) ptrs.push_back(a.data());
        ptrs.push_back(nullptr);
    }
    char* const* get() { return ptrs.data(); }
};

inline void wait_blocking(pid_t pid) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace ovrel::posix
