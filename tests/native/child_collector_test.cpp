// What kills leave to collect is collected on the collector's own thread, and that thread ends
// with the collector: the program's exit destroys the process's one, and a thread that went on
// past it wrote into freed lists (a crash of a finished test program, now and then, on a busy
// machine).
#include "procs/child_collector.h"

#include "procs/process_identity.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "node_fakes.h"

extern char** environ;

using namespace ovrel;
using namespace ovrel::testing;

namespace {

// A child of this test program that runs until it is killed.
pid_t sleeper() {
    pid_t pid = -1;
    char arg0[] = "sleep", arg1[] = "60";
    char* argv[] = {arg0, arg1, nullptr};
    return ::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

KilledProcess as_seen(pid_t pid) {
    auto st = read_proc_stat(pid);
    return {pid, st ? st->start_time : 0};
}

// Counted by name: a sanitizer's runtime starts a thread of its own beside the first one we start.
std::size_t collector_threads() {
    std::size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        if (slurp(e.path() / "comm") == std::string(kCollectorThreadName) + "\n") ++n;
    return n;
}

bool running(pid_t pid) {
    auto st = read_proc_stat(pid);
    return st && st->state != 'Z' && st->state != 'X';
}

}  // namespace

TEST(ChildCollector, ItsThreadEndsWithItWhateverIsStillToCollect) {
    const pid_t child = sleeper();
    const pid_t member = sleeper();
    ASSERT_GT(child, 0);
    ASSERT_GT(member, 0);
    const std::size_t before = collector_threads();
    {
        ChildCollector collector;
        EXPECT_TRUE(eventually([&] { return collector_threads() == before + 1; }));
        // Neither ends while the collector lives: its thread is between two looks at them.
        collector.collect(child);
        collector.follow({as_seen(member)});
        EXPECT_TRUE(collector.waits_for(child));
        EXPECT_TRUE(collector.waits_for(member));
    }
    EXPECT_TRUE(eventually([&] { return collector_threads() == before; }))
        << "the collecting thread outlived its collector";
    for (pid_t pid : {child, member}) {
        ::kill(pid, SIGKILL);
        int status;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid) << "what it left uncollected is still ours to collect";
    }
}

TEST(ChildCollector, LetsGoOfEachPidOnceItIsCollectedOrItsTimeIsUp) {
    ChildCollector collector;

    const pid_t child = sleeper();
    ASSERT_GT(child, 0);
    collector.collect(child);
    ::kill(child, SIGKILL);
    EXPECT_TRUE(eventually([&] { return gone(child); })) << "a killed child stayed a zombie";
    EXPECT_TRUE(eventually([&] { return !collector.waits_for(child); }));

    // A member that ends as our child is collected like one.
    const pid_t member = sleeper();
    ASSERT_GT(member, 0);
    collector.follow({as_seen(member)});
    ::kill(member, SIGKILL);
    EXPECT_TRUE(eventually([&] { return gone(member); })) << "a killed member of ours stayed a zombie";
    EXPECT_TRUE(eventually([&] { return !collector.waits_for(member); }));

    // One that outlasts its patience is left to the orphan reaper, untouched.
    const pid_t lasting = sleeper();
    ASSERT_GT(lasting, 0);
    collector.follow({as_seen(lasting)}, std::chrono::seconds(0));
    EXPECT_TRUE(eventually([&] { return !collector.waits_for(lasting); }));
    EXPECT_TRUE(running(lasting));
    ::kill(lasting, SIGKILL);
    int status;
    EXPECT_EQ(::waitpid(lasting, &status, 0), lasting);
}
