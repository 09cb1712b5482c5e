#pragma once
// A child and everything it starts in turn, found again however it was started. Each child gets
// a marker in its environment, OVREL_ROLE_TAG=<role>:<random token of that start>, which every
// descendant inherits: also a worker that left the process group (setsid) or whose parent exited
// so that it was handed to us. The app is a child subreaper, so such workers become our children
// and their exit status is ours to collect.
#include <sys/types.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ovrel {

inline constexpr const char* kRoleTagVar = "OVREL_ROLE_TAG";

// Early in main, before any thread or child: orphans of our children's trees are re-parented to
// us instead of to init, and a marker inherited from whoever started us is dropped, so that
// nothing of ours but a child's tree carries one.
void become_subreaper();

// A fresh marker value for one start of `role`: 128 random bits, so no other start (of this or
// an earlier run) and no unrelated program carries the same.
std::string new_role_tag(const std::string& role);

// Whether a /proc environ text (entries split by NUL) holds exactly the entry
// OVREL_ROLE_TAG=<tag>.
bool environ_has_tag(std::string_view environ_text, std::string_view tag);

// Whether a /proc environ text holds any role marker at all.
bool environ_has_any_tag(std::string_view environ_text);

// The running (not zombie) processes of a tree: those carrying `tag`, and, when `group` > 0,
// the members of that process group. `group` is the leader's pid, given only while the leader's
// exit status is not yet collected: until then the number cannot name anybody else's group.
std::vector<pid_t> tree_members(std::string_view tag, pid_t group);

// Kills the whole tree with SIGKILL: scanned and killed again until a scan finds nobody that was
// not already signalled (a member may have forked just before its signal came). Members that
// are or become our children are reaped in the background (child_collector.h), all but the
// group's leader, whose status the caller collects.
void kill_tree(std::string_view tag, pid_t group);

// Collects the exit status of `pid` (our child) in the background, once it has ended: a killed
// child must not linger as a zombie. The reaper below leaves such a pid alone.
void reap_in_background(pid_t pid);

// Collects orphans that the kernel handed to us as subreaper once they have ended. Our own
// direct children are waited for by whoever started them (a slot's liveness test, a tool's run,
// GLib's child watches of WebKit's processes), so a zombie child is reaped here only when it is
// a tree member seen alive with its marker, or when it was already a zombie at the previous pass
// (nobody else waits for it). `leaders` are the children in the slots: their status is the
// liveness test's to collect.
class OrphanReaper {
public:
    // Returns the pids it reaped.
    std::vector<pid_t> pass(const std::set<pid_t>& leaders);

private:
    struct Seen {
        pid_t pid;
        std::uint64_t start_time;
        auto operator<=>(const Seen&) const = default;
    };
    std::set<Seen> marked_;   // live children of ours that carried a marker
    std::set<Seen> zombies_;  // zombie children at the previous pass
};

}  // namespace ovrel
