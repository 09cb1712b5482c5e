#include "procs/child_collector.h"

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "procs/process_identity.h"

namespace ovrel {

namespace {

using Clock = std::chrono::steady_clock;

// Killed processes end within moments; no look is needed sooner than this after the last.
constexpr auto kLookEvery = std::chrono::milliseconds(10);

// Whether our killed child is collected now, by this call or by somebody before it.
bool collected(pid_t child) {
    int status;
    const pid_t r = ::waitpid(child, &status, WNOHANG);
    return r == child || (r < 0 && errno != EINTR);
}

// Whether a killed member needs no further look: it is gone, its pid names a later process, or it
// ended as our child and is collected now. One that ended as somebody else's is theirs to collect.
bool member_done(const KilledProcess& member, pid_t self) {
    const auto st = read_proc_stat(member.pid);
    if (!st || st->start_time != member.start_time) return true;
    const bool ended = st->state == 'Z' || st->state == 'X';
    if (!ended || st->ppid != self) return false;
    int status;
    return ::waitpid(member.pid, &status, WNOHANG) != 0;
}

}  // namespace

ChildCollector::ChildCollector() : thread_([this] { run(); }) {}

ChildCollector::~ChildCollector() {
    {
        std::lock_guard lock(m_);
        stopping_ = true;
    }
    wake_.notify_all();
    // What is left uncollected stays a zombie only until this process ends: the destructor runs
    // at the program's exit, or in a test.
    thread_.join();
}

void ChildCollector::collect(pid_t pid) {
    {
        std::lock_guard lock(m_);
        children_.push_back(pid);
        waited_.insert(pid);
    }
    wake_.notify_all();
}

void ChildCollector::follow(const std::vector<KilledProcess>& members, Clock::duration patience) {
    if (members.empty()) return;
    const auto until = Clock::now() + patience;
    {
        std::lock_guard lock(m_);
        for (const auto& m : members) {
            members_.push_back({m, until});
            waited_.insert(m.pid);
        }
    }
    wake_.notify_all();
}

bool ChildCollector::waits_for(pid_t pid) const {
    std::lock_guard lock(m_);
    return waited_.count(pid) != 0;
}

void ChildCollector::run() {
    ::pthread_setname_np(::pthread_self(), kCollectorThreadName);
    std::unique_lock lock(m_);
    const auto idle = [&] { return children_.empty() && members_.empty(); };
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !idle(); });
        if (stopping_) return;
        sweep(lock);
        if (!idle()) wake_.wait_for(lock, kLookEvery, [&] { return stopping_; });
    }
}

void ChildCollector::sweep(std::unique_lock<std::mutex>& lock) {
    // The looks read /proc and call waitpid: a kill that asks waits_for meanwhile must not wait
    // for them.
    auto children = std::exchange(children_, {});
    auto members = std::exchange(members_, {});
    lock.unlock();
    const pid_t self = ::getpid();
    const auto now = Clock::now();
    std::vector<pid_t> done;
    std::erase_if(children, [&](pid_t pid) {
        if (!collected(pid)) return false;
        done.push_back(pid);
        return true;
    });
    std::erase_if(members, [&](const Followed& f) {
        if (now < f.until && !member_done(f.process, self)) return false;
        done.push_back(f.process.pid);
        return true;
    });
    lock.lock();
    for (pid_t pid : done) waited_.erase(waited_.find(pid));
    children_.insert(children_.end(), children.begin(), children.end());
    members_.insert(members_.end(), members.begin(), members.end());
}

ChildCollector& child_collector() {
    static ChildCollector collector;
    return collector;
}

}  // namespace ovrel
