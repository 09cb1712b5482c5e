// Engines that daemonize their worker: one hands it to a session of its own and turns itself into
// something else, one starts it in the background and exits. Either way the role runs while the
// worker runs, a stop ends the worker, and nothing is left: no process, no zombie.
#include "procs/procs.h"

#include "procs/process_identity.h"
#include "procs/process_tree.h"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "mining/launchers.h"
#include "node/commands.h"
#include "node_fakes.h"
#include "support.h"

extern char** environ;

using namespace ovrel;
using namespace ovrel::testing;

namespace {

const std::filesystem::path kFixtures = OVREL_FIXTURES;

bool running(pid_t pid) {
    auto st = read_proc_stat(pid);
    return st && st->state != 'Z' && st->state != 'X';
}

// The pid the engine wrote for its worker.
pid_t worker_pid(const TempApp& t) {
    pid_t pid = -1;
    eventually([&] {
        auto text = slurp(t.log("pool"));
        auto at = text.find("worker ");
        if (at == std::string::npos || text.find('\n', at) == std::string::npos) return false;
        pid = std::stoi(text.substr(at + 7));
        return true;
    });
    return pid;
}

pid_t leader_of(Slot& slot) {
    std::lock_guard lock(slot.m);
    return slot.child ? slot.child->pid() : -1;
}

std::string tag_of(Slot& slot) {
    std::lock_guard lock(slot.m);
    return slot.child ? slot.child->tag() : "";
}

bool mining(Env& env) { return mining_status_record(env)["miner"] == true; }

struct Engine {
    const char* name;
    bool leader_stays;  // the engine's own process goes on (as something else)
};

class DaemonizingEngine : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override { become_subreaper(); }
};

}  // namespace

TEST_P(DaemonizingEngine, RunsWhileItsWorkerRunsAndStopEndsTheWorker) {
    TempApp t;
    Procs procs;
    InlineWorker worker;
    Settings settings;
    Env env{t.app, procs, worker, settings};
    ASSERT_EQ(pool_miner_start(env, (kFixtures / GetParam().name).string(), {"--pool", "127.0.0.1:1"}).value, "started");
    const pid_t leader = leader_of(procs.pool);
    const std::string tag = tag_of(procs.pool);
    const pid_t w = worker_pid(t);
    ASSERT_GT(w, 0);
    ASSERT_TRUE(running(w));
    if (GetParam().leader_stays) {
        EXPECT_NE(::getpgid(w), leader) << "the worker left the engine's group";
    }

    if (!GetParam().leader_stays) {
        EXPECT_TRUE(eventually([&] { return !running(leader); })) << "the engine's own process exits";
        EXPECT_TRUE(mining(env)) << "its worker still mines";
        EXPECT_TRUE(eventually([&] { return read_proc_stat(w) && read_proc_stat(w)->ppid == ::getpid(); }))
            << "the orphaned worker is handed to us";
    }
    // The page's figures come from the worker's lines in the engine's log.
    EXPECT_TRUE(eventually([&] { return mining_status_record(env)["sources"]["pool"]["hashrate"].get<std::string>().find("95.52") != std::string::npos; }))
        << mining_status_record(env).dump() << slurp(t.log("pool"));
    EXPECT_TRUE(mining(env));
    EXPECT_EQ(pool_miner_start(env, (kFixtures / GetParam().name).string(), {}).value, "running")
        << "no second engine beside a running worker";

    pool_miner_stop(env);
    EXPECT_TRUE(eventually([&] { return !running(w); })) << "the worker outlived its stop";
    EXPECT_TRUE(eventually([&] { return !running(leader); }));
    EXPECT_FALSE(mining(env));
    EXPECT_TRUE(eventually([&] { return tree_members(tag, 0).empty(); })) << "a process of the tree still runs";
    EXPECT_TRUE(eventually([&] { return gone(w) && gone(leader); })) << "a process of the tree was never reaped";
}

TEST_P(DaemonizingEngine, TheWindowsCleanUpEndsTheWorker) {
    TempApp t;
    Procs procs;
    InlineWorker worker;
    Settings settings;
    Env env{t.app, procs, worker, settings};
    ASSERT_EQ(pool_miner_start(env, (kFixtures / GetParam().name).string(), {}).value, "started");
    const pid_t leader = leader_of(procs.pool);
    const std::string tag = tag_of(procs.pool);
    const pid_t w = worker_pid(t);
    ASSERT_TRUE(running(w));
    kill_all(procs);
    EXPECT_TRUE(eventually([&] { return !running(w); }));
    EXPECT_TRUE(eventually([&] { return tree_members(tag, 0).empty() && gone(w) && gone(leader); }));
}

INSTANTIATE_TEST_SUITE_P(Engines, DaemonizingEngine,
                         ::testing::Values(Engine{"fake-engine-setsid", true}, Engine{"fake-engine-background", false}),
                         [](const auto& info) { return info.param.leader_stays ? "Setsid" : "BackgroundAndExit"; });

// A worker that ends on its own is an orphan of ours: the housekeeping pass collects it, while an
// ended engine in a slot is left for the liveness test, whose answer depends on its status.
TEST(OrphanReaper, CollectsEndedOrphansAndLeavesTheSlotsLeaders) {
    become_subreaper();
    TempApp t;
    Procs procs;
    ::setenv("FAKE_MINING_EXIT_AFTER_MS", "300", 1);
    auto child = spawn(t.app, Command{kFixtures / "fake-engine-background", {}, std::nullopt}, "pool");
    ::unsetenv("FAKE_MINING_EXIT_AFTER_MS");
    ASSERT_TRUE(child) << child.error();
    const pid_t leader = child->pid();
    procs.pool.store(std::move(*child));
    const pid_t w = worker_pid(t);
    ASSERT_TRUE(eventually([&] { return zombie(leader); }));
    for (int i = 0; i < 3; ++i) tend_children(t.app, procs);
    EXPECT_TRUE(zombie(leader)) << "the leader's status is the liveness test's to collect";

    // The worker is seen alive with its marker, then ends: the next pass collects it.
    ASSERT_TRUE(eventually([&] {
        tend_children(t.app, procs);
        return !running(w);
    }));
    EXPECT_TRUE(eventually([&] {
        tend_children(t.app, procs);
        return gone(w);
    })) << "the ended worker stayed a zombie";
    EXPECT_FALSE(alive(procs.pool)) << "leader and worker ended: the role is stopped";
    EXPECT_TRUE(gone(leader));
}

// The node's tree counts the same way: a daemon that forks its work off and exits still runs.
TEST(DaemonizingNode, NodeStatusSaysRunningWhileTheTreeLivesAndStopEndsIt) {
    become_subreaper();
    TempApp t;
    t.install("ovreld", "#!/bin/sh\n(echo 'node is synced'; exec sleep 60) &\nexit 0\n");
    Procs procs;
    InlineWorker worker;
    Settings settings;
    Env env{t.app, procs, worker, settings};
    Captured started;
    start_node(env, false, started.reply());
    ASSERT_EQ(started.answer.value, "started");
    const pid_t leader = leader_of(procs.node);
    const std::string tag = tag_of(procs.node);
    ASSERT_TRUE(eventually([&] { return zombie(leader); })) << "the daemon's first process exits";
    ASSERT_TRUE(eventually([&] { return slurp(t.log("node")).find("synced") != std::string::npos; }));
    auto status = [&] {
        Captured c;
        node_status(env, c.reply());
        return c.answer.value;
    };
    EXPECT_EQ(status()["running"], true);
    EXPECT_EQ(status()["synced"], true);
    EXPECT_EQ(status()["mode"], "local");
    ASSERT_FALSE(tree_members(tag, 0).empty());
    Captured stopped;
    stop_node(env, stopped.reply());
    EXPECT_TRUE(eventually([&] { return tree_members(tag, 0).empty(); }));
    EXPECT_EQ(status()["running"], false);
    EXPECT_TRUE(eventually([&] { return gone(leader); }));
}

// A zombie child of ours that carried no marker may be somebody else's to collect (GLib waits for
// WebKit's processes); it is taken only once it has stayed uncollected over a whole pass.
TEST(OrphanReaper, AnUnmarkedZombieChildIsLeftForOnePass) {
    pid_t pid = -1;
    char arg0[] = "true";
    char* argv[] = {arg0, nullptr};
    ASSERT_EQ(::posix_spawnp(&pid, "true", nullptr, nullptr, argv, environ), 0);
    ASSERT_TRUE(eventually([&] { return zombie(pid); }));
    auto took = [&](const std::vector<pid_t>& reaped) { return std::count(reaped.begin(), reaped.end(), pid) == 1; };
    OrphanReaper reaper;
    EXPECT_FALSE(took(reaper.pass({})));
    EXPECT_TRUE(zombie(pid)) << "not taken at first sight";
    EXPECT_FALSE(took(reaper.pass({pid}))) << "a slot's leader is never taken";
    EXPECT_TRUE(zombie(pid));
    OrphanReaper fresh;
    EXPECT_FALSE(took(fresh.pass({})));
    EXPECT_TRUE(took(fresh.pass({})));
    EXPECT_TRUE(gone(pid));
}
