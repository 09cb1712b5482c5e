/*
 * Finds, kills and reaps process trees by scanning /proc. One scan helper feeds both the member
 * search and the orphan reaper, passing each process's stat fields and owner to a callback.
 * Killing repeats the member search and then hands the pids and start times it noted to the child
 * collector, which waits for them. The reaper skips pids the collector waits for, and carries what
 * it saw from one pass to the next.
 */
#include "procs/process_tree.h"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "procs/child_collector.h"
#include "procs/process_identity.h"

namespace ovrel {

namespace {

struct Proc {
    pid_t pid;
    ProcessStat stat;
    uid_t owner;
};

// Every process /proc shows now. A process that ends meanwhile is simply missing.
template <class F>
void each_process(F visit) {
    DIR* dir = ::opendir("/proc");
    if (!dir) return;
    while (dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        // Process folders are named by their pid, so this drops ".", ".." and entries such as
        // "self" before any parsing.
        if (*name < '1' || *name > '9') continue;
        char* end = nullptr;
        long pid = std::strtol(name, &end, 10);
        if (*end != '\0' || pid <= 0) continue;
        struct stat owner;
        if (::fstatat(::dirfd(dir), name, &owner, 0) != 0) continue;
        auto st = read_proc_stat(static_cast<pid_t>(pid));
        if (!st) continue;
        visit(Proc{static_cast<pid_t>(pid), *st, owner.st_uid});
    }
    ::closedir(dir);
}

bool ended(const ProcessStat& st) { return st.state == 'Z' || st.state == 'X'; }

constexpr std::string_view kTagPrefix = "OVREL_ROLE_TAG=";

template <class F>
bool any_entry(std::string_view text, F match) {
    // A text that ends in NUL leaves nothing after its last entry and stops here; a last entry
    // without NUL is still tested before the break.
    while (!text.empty()) {
        auto nul = text.find('\0');
        std::string_view entry = text.substr(0, nul);
        if (match(entry)) return true;
        if (nul == std::string_view::npos) break;
        text.remove_prefix(nul + 1);
    }
    return false;
}

}  // namespace

void become_subreaper() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    ::unsetenv(kRoleTagVar);
}

std::string new_role_tag(const std::string& role) {
    unsigned char bytes[16];
    // A failed or short read may leave bytes unset, so the fallback refills all 16.
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        std::random_device rd;
        for (auto& b : bytes) b = static_cast<unsigned char>(rd());
    }
    static const char digits[] = "0123456789abcdef";
    std::string tag = role + ":";
    for (unsigned char b : bytes) {
        tag += digits[b >> 4];
        tag += digits[b & 15];
    }
    return tag;
}

bool environ_has_tag(std::string_view environ_text, std::string_view tag) {
    // An empty tag would otherwise match an entry whose marker has an empty value.
    if (tag.empty()) return false;
    return any_entry(environ_text, [&](std::string_view e) {
        // Equal length rules out longer values: tag "node:ab" needs 15 + 7 = 22 characters, so an
        // entry ending in "node:abc", with 23, fails.
        return e.size() == kTagPrefix.size() + tag.size() && e.substr(0, kTagPrefix.size()) == kTagPrefix &&
               e.substr(kTagPrefix.size()) == tag;
    });
}

bool environ_has_any_tag(std::string_view environ_text) {
    return any_entry(environ_text, [](std::string_view e) { return e.substr(0, kTagPrefix.size()) == kTagPrefix; });
}

std::vector<pid_t> tree_members(std::string_view tag, pid_t group) {
    std::vector<pid_t> out;
    const pid_t self = ::getpid();
    const uid_t uid = ::geteuid();
    each_process([&](const Proc& p) {
        if (p.pid == self || ended(p.stat)) return;
        // Group membership is enough by itself: neither owner nor marker is checked.
        if (group > 0 && p.stat.pgrp == group) {
            out.push_back(p.pid);
            return;
        }
        // Another user's environment is not ours to read, nor its processes ours to stop.
        if (tag.empty() || p.owner != uid) return;
        if (environ_has_tag(read_proc_file(p.pid, "environ"), tag)) out.push_back(p.pid);
    });
    return out;
}

void kill_tree(std::string_view tag, pid_t group) {
    if (tag.empty() && group <= 0) return;
    std::set<pid_t> signalled;
    std::vector<KilledProcess> members;
    // The bound ends the loop even if the tree keeps forking new members.
    for (int round = 0; round < 64; ++round) {
        // Looked at before the signals go out: a killed member is gone from the next scan, and
        // the ones that become our zombies must be known to be collected.
        const auto found = tree_members(tag, group);
        bool fresh = false;
        for (pid_t pid : found) {
            if (!signalled.insert(pid).second) continue;
            fresh = true;
            // The start time must be read before the signals, while the pid still has its /proc
            // entry.
            auto st = read_proc_stat(pid);
            // The group's leader is its starter's to collect.
            if (st && pid != group && !child_collector().waits_for(pid)) members.push_back({pid, st->start_time});
        }
        // Signalling the group also reaches members forked since the scan; the loop after it
        // covers those that left the group.
        if (group > 0) ::kill(-group, SIGKILL);
        for (pid_t pid : found) ::kill(pid, SIGKILL);
        if (!fresh) break;
    }
    child_collector().follow(members);
}

void reap_in_background(pid_t pid) { child_collector().collect(pid); }

std::vector<pid_t> OrphanReaper::pass(const std::set<pid_t>& leaders) {
    std::vector<pid_t> reaped;
    std::set<Seen> marked_now, zombies_now;
    const pid_t self = ::getpid();
    each_process([&](const Proc& p) {
        if (p.stat.ppid != self || leaders.count(p.pid) || child_collector().waits_for(p.pid)) return;
        // The start time keeps a reused pid from matching an entry of the previous pass.
        const Seen seen{p.pid, p.stat.start_time};
        if (!ended(p.stat)) {
            if (environ_has_any_tag(read_proc_file(p.pid, "environ"))) marked_now.insert(seen);
            return;
        }
        // Pid 500, seen alive with a marker in pass 1 and a zombie in pass 2, is reaped in pass 2.
        // If first seen as a zombie in pass 2, it waits until pass 3.
        if (marked_.count(seen) || zombies_.count(seen)) {
            int status;
            if (::waitpid(p.pid, &status, WNOHANG) == p.pid) reaped.push_back(p.pid);
        } else {
            zombies_now.insert(seen);
        }
    });
    // Replacing the sets instead of merging them drops processes that are gone.
    marked_ = std::move(marked_now);
    zombies_ = std::move(zombies_now);
    return reaped;
}

}  // namespace ovrel
