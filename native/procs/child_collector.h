#pragma once
// What a kill leaves to collect: the killed child's exit status, and those of its tree's members
// that end as our children. One thread collects them all, owned by the collector: its destructor
// stops the thread and joins it, whatever is still uncollected. The process has one (below),
// destroyed with the other statics when the program exits; a collecting thread that went on past
// that point would work from freed lists.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace ovrel {

// A process as it was when it was signalled: a later process may get the same pid.
struct KilledProcess {
    pid_t pid;
    std::uint64_t start_time;
};

class ChildCollector {
public:
    ChildCollector();
    ~ChildCollector();
    ChildCollector(const ChildCollector&) = delete;
    ChildCollector& operator=(const ChildCollector&) = delete;

    // `pid` is our child and has been killed: its status is collected once it has ended.
    void collect(pid_t pid);
    // Killed members of a tree: each that is, or becomes once its parent has gone, our child is
    // collected once it has ended. One still there after `patience` is left to the orphan reaper.
    void follow(const std::vector<KilledProcess>& members,
                std::chrono::steady_clock::duration patience = std::chrono::seconds(10));
    // Whether `pid` is one it is still to collect: nobody else should wait for it meanwhile.
    bool waits_for(pid_t pid) const;

private:
    struct Followed {
        KilledProcess process;
        std::chrono::steady_clock::time_point until;
    };
    void run();
    // One look at everything taken out of the lists, outside the lock; what is still to collect
    // goes back.
    void sweep(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<pid_t> children_;
    std::vector<Followed> members_;
    // Every pid of both lists, also while a sweep has them out.
    std::multiset<pid_t> waited_;
    // Last: started once everything it reads is there, joined before any of it goes.
    std::thread thread_;
};

// The name its thread goes by (in ps, top and gdb).
inline constexpr const char* kCollectorThreadName = "child-collector";

// The process's collector, made on first use.
ChildCollector& child_collector();

}  // namespace ovrel
