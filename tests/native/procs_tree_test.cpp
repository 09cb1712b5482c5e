// Children as process trees: a stop reaches what a child started in turn, children of an earlier
// run are taken back, and many starts and stops leave nothing behind.
#include "procs/procs.h"

#include "procs/leftover_record.h"
#include "procs/process_identity.h"

#include <dirent.h>
#include <unistd.h>

#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "mining/launchers.h"
#include "node/commands.h"
#include "node_fakes.h"
#include "support.h"

using namespace ovrel;
using namespace ovrel::testing;

namespace {

// A start script that keeps its own child: the engine the user actually wants to stop.
const char* kStartScript = "#!/bin/sh\nsleep 60 &\necho \"engine $!\"\nwait\n";

// Running, or at least not yet ended: a zombie no longer runs anything.
bool running(pid_t pid) {
    auto st = read_proc_stat(pid);
    return st && st->state != 'Z' && st->state != 'X';
}

pid_t slot_pid(Slot& slot) {
    std::lock_guard lock(slot.m);
    return slot.child ? slot.child->pid() : -1;
}

// The pid the start script wrote for its engine.
pid_t engine_pid(const TempApp& t, const std::string& log) {
    pid_t pid = -1;
    eventually([&] {
        auto text = slurp(t.log(log));
        auto at = text.find("engine ");
        if (at == std::string::npos || text.find('\n', at) == std::string::npos) return false;
        pid = std::stoi(text.substr(at + 7));
        return true;
    });
    return pid;
}

struct ProcessInfo {
    pid_t pid, ppid, pgid;
    char state;
};

std::vector<ProcessInfo> all_processes() {
    std::vector<ProcessInfo> out;
    for (auto& e : std::filesystem::directory_iterator("/proc")) {
        auto name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string text = read_proc_file(std::stoi(name), "stat");
        auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        // After the name: state, parent, group.
        std::istringstream fields(text.substr(close + 1));
        ProcessInfo p{std::stoi(name), 0, 0, '?'};
        if (fields >> p.state >> p.ppid >> p.pgid) out.push_back(p);
    }
    return out;
}

// Zombie children of ours in the given groups (other tests may leave orphans of their own).
std::set<pid_t> our_zombies(const std::set<pid_t>& groups) {
    std::set<pid_t> out;
    for (auto& p : all_processes())
        if (p.state == 'Z' && p.ppid == ::getpid() && groups.count(p.pgid)) out.insert(p.pid);
    return out;
}

// Members of the group `pgid` that still run.
std::set<pid_t> group_members(pid_t pgid) {
    std::set<pid_t> out;
    for (auto& p : all_processes())
        if (p.pgid == pgid && p.state != 'Z' && p.state != 'X') out.insert(p.pid);
    return out;
}

std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

}  // namespace

TEST(ProcessTree, EveryChildLeadsItsOwnGroup) {
    TempApp t;
    auto child = spawn(t.app, Command{t.install("sleeper", "#!/bin/sh\nexec sleep 60\n"), {}, std::nullopt}, "miner");
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ(::getpgid(child->pid()), child->pid());
    EXPECT_NE(::getpgid(child->pid()), ::getpgrp()) << "a signal to our group must not reach it, nor the reverse";
    Slot slot;
    slot.store(std::move(*child));
    kill(slot);
}

TEST(ProcessTree, StopEndsAStartScriptAndTheEngineItStarted) {
    TempApp t;
    Slot slot;
    auto child = spawn(t.app, Command{t.install("start-engine", kStartScript), {}, std::nullopt}, "pool");
    ASSERT_TRUE(child) << child.error();
    pid_t script = child->pid();
    slot.store(std::move(*child));
    pid_t engine = engine_pid(t, "pool");
    ASSERT_GT(engine, 0);
    ASSERT_TRUE(running(engine));
    EXPECT_TRUE(alive(slot)) << "the liveness test still looks at the script itself";

    kill(slot);
    EXPECT_TRUE(eventually([&] { return !running(script) && !running(engine); }))
        << "script running: " << running(script) << ", engine running: " << running(engine);
    EXPECT_TRUE(eventually([&] { return gone(script); })) << "the script is still reaped";
}

TEST(ProcessTree, CleanUpEndsEveryTree) {
    TempApp t;
    Procs procs;
    std::vector<pid_t> engines;
    Slot* slots[] = {&procs.node, &procs.miner, &procs.stratum, &procs.pool};
    const char* logs[] = {"node", "miner", "stratum", "pool"};
    for (int i = 0; i < 4; ++i) {
        auto child = spawn(t.app, Command{t.install(std::string("start-") + logs[i], kStartScript), {}, std::nullopt}, logs[i]);
        ASSERT_TRUE(child);
        slots[i]->store(std::move(*child));
        engines.push_back(engine_pid(t, logs[i]));
    }
    kill_all(procs);
    for (pid_t e : engines) EXPECT_TRUE(eventually([&] { return !running(e); })) << e;
}

TEST(ProcessTree, SpawnRecordsTheChildAndAnEmptiedSlotDropsTheRecord) {
    TempApp t;
    auto program = t.install("sleeper", "#!/bin/sh\nexec sleep 60\n");
    auto child = spawn(t.app, Command{program, {}, std::nullopt}, "stratum");
    ASSERT_TRUE(child);
    auto record = read_record(t.data / "children" / "stratum.json");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->pid, child->pid());
    EXPECT_EQ(record->start_time, read_proc_stat(child->pid())->start_time);
    EXPECT_EQ(record->role, "stratum");
    EXPECT_EQ(record->program, program.string());

    Slot slot;
    slot.store(std::move(*child));
    kill(slot);
    EXPECT_FALSE(std::filesystem::exists(t.data / "children" / "stratum.json"));

    // A child that ends by itself loses its record when the liveness test frees the slot.
    auto quick = spawn(t.app, Command{t.install("quick", "#!/bin/sh\nexit 0\n"), {}, std::nullopt}, "miner");
    ASSERT_TRUE(quick);
    slot.store(std::move(*quick));
    EXPECT_TRUE(std::filesystem::exists(t.data / "children" / "miner.json"));
    EXPECT_TRUE(eventually([&] { return !alive(slot); }));
    EXPECT_FALSE(std::filesystem::exists(t.data / "children" / "miner.json"));
}

namespace {

// A child as an earlier run of the app left it: running, with a record, in no slot of ours.
struct Leftover {
    pid_t pid;
    std::uint64_t start;
};

Leftover leave_behind(const TempApp& t, const std::string& role, const std::filesystem::path& program,
                      const std::string& note = "", std::vector<std::string> args = {}) {
    auto child = spawn(t.app, Command{program, std::move(args), std::nullopt}, role);
    EXPECT_TRUE(child);
    Leftover l{child->pid(), read_proc_stat(child->pid())->start_time};
    // Until the exec, the child is still a copy of this test program.
    EXPECT_TRUE(eventually([&] { return runs_program(program, read_proc_exe(l.pid), read_proc_cmdline(l.pid)); }));
    const std::string tag = child->tag();
    *child = Child(-1);
    // The earlier run ended without emptying its slot: its record stays as it was written.
    EXPECT_FALSE(
        write_record(record_path(t.data, role), LeftoverRecord{l.pid, l.start, role, program.string(), note, tag}));
    return l;
}

// The test process is still the real parent of a "leftover"; collect it once it ended, as init
// would after a crash of the app.
void collect(pid_t pid) {
    int status;
    ::waitpid(pid, &status, 0);
}

}  // namespace

TEST(Leftovers, ARunningChildOfAnEarlierRunIsTakenBackAndStopsWithItsGroup) {
    TempApp t;
    // Not exec: the process must stay a run of the recorded script.
    auto node = leave_behind(t, "node", t.install("ovreld", "#!/bin/sh\nsleep 60 &\nwait\n"), "local",
                             {"--appdir=" + (t.data / "node").string()});
    auto engine_script = t.install("start-engine", kStartScript);
    auto pool = leave_behind(t, "pool", engine_script);
    pid_t engine = engine_pid(t, "pool");

    Procs procs;
    adopt_leftovers(t.app, procs);
    EXPECT_EQ(slot_pid(procs.node), node.pid);
    EXPECT_EQ(slot_pid(procs.pool), pool.pid);
    EXPECT_FALSE(procs.miner.occupied());
    EXPECT_EQ(procs.node_mode.get(), "local");
    EXPECT_TRUE(procs.node_started.get().has_value());
    EXPECT_TRUE(alive(procs.node));
    EXPECT_TRUE(alive(procs.pool));

    kill(procs.pool);
    EXPECT_TRUE(eventually([&] { return !running(pool.pid) && !running(engine); }));
    EXPECT_FALSE(std::filesystem::exists(record_path(t.data, "pool")));
    collect(pool.pid);

    // A leftover that ends is found gone by the liveness test, which never waits for it.
    ::kill(-node.pid, SIGKILL);
    EXPECT_TRUE(eventually([&] { return !alive(procs.node); }));
    EXPECT_FALSE(procs.node.occupied());
    EXPECT_FALSE(std::filesystem::exists(record_path(t.data, "node")));
    collect(node.pid);
}

TEST(Leftovers, StaleRecordsAreDroppedAndNothingIsSignalled) {
    TempApp t;
    auto sleeper = t.install("sleeper", "#!/bin/sh\nsleep 60 &\nwait\n");
    // A process that runs, but is not what the record names.
    auto other = leave_behind(t, "miner", sleeper);
    ASSERT_FALSE(write_record(record_path(t.data, "miner"),
                              LeftoverRecord{other.pid, other.start, "miner", (t.base / "other-miner").string(), ""}));
    // Same pid and program, another start time: the pid was reused.
    auto reused = leave_behind(t, "stratum", sleeper);
    ASSERT_FALSE(write_record(record_path(t.data, "stratum"),
                              LeftoverRecord{reused.pid, reused.start + 1, "stratum", sleeper.string(), ""}));
    // A process that has ended.
    auto ended = leave_behind(t, "node", sleeper);
    ::kill(-ended.pid, SIGKILL);
    collect(ended.pid);
    // Not a record at all.
    std::ofstream(record_path(t.data, "pool")) << "{half a rec";

    Procs procs;
    adopt_leftovers(t.app, procs);
    for (Slot* s : {&procs.node, &procs.miner, &procs.stratum, &procs.pool}) EXPECT_FALSE(s->occupied());
    for (const char* role : {"node", "miner", "stratum", "pool"})
        EXPECT_FALSE(std::filesystem::exists(record_path(t.data, role))) << role;
    EXPECT_EQ(procs.node_mode.get(), "");
    EXPECT_TRUE(running(other.pid)) << "a process we cannot vouch for is left alone";
    EXPECT_TRUE(running(reused.pid));
    ::kill(-other.pid, SIGKILL);
    ::kill(-reused.pid, SIGKILL);
    collect(other.pid);
    collect(reused.pid);
}

TEST(Leftovers, AnAdoptedNodeAnswersRunningAndNoSecondDaemonStarts) {
    TempApp t;
    auto starts = t.base / "starts";
    auto node = leave_behind(t, "node",
                             t.install("ovreld", "#!/bin/sh\necho x >> '" + starts.string() + "'\nsleep 60 &\nwait\n"),
                             "public-archival", {"--appdir=" + (t.data / "node-archival").string()});
    ASSERT_TRUE(eventually([&] { return lines_of(slurp(starts)).size() == 1; }));
    Procs procs;
    adopt_leftovers(t.app, procs);
    InlineWorker worker;
    Settings settings;
    Env env{t.app, procs, worker, settings};
    Captured started;
    start_node(env, false, started.reply());
    EXPECT_EQ(started.answer.value, "running");
    Captured status;
    node_status(env, status.reply());
    EXPECT_EQ(status.answer.value["running"], true);
    EXPECT_EQ(status.answer.value["mode"], "public-archival");
    Captured stopped;
    stop_node(env, stopped.reply());
    EXPECT_TRUE(eventually([&] { return !running(node.pid); }));
    collect(node.pid);
    EXPECT_EQ(lines_of(slurp(starts)).size(), 1u) << "no second daemon was started";
}

TEST(ProcessTree, HundredStartsAndStopsOfEveryRoleLeaveNothingBehind) {
    TempApp t;
    t.install("ovreld", "#!/bin/sh\nexec sleep 60\n");
    t.install("ovrelminer", "#!/bin/sh\nexec sleep 60\n");
    t.install("ovrel-stratum", kStartScript);
    auto engine = t.install("start-engine", kStartScript);
    Procs procs;
    InlineWorker worker;
    Settings settings;
    Env env{t.app, procs, worker, settings};

    const std::size_t fds_before = open_descriptors();
    std::set<pid_t> groups;
    for (int i = 0; i < 100; ++i) {
        Captured node;
        start_node(env, false, node.reply());
        ASSERT_EQ(node.answer.value, "started") << i;
        ASSERT_EQ(solo_miner_start(env, "ovrel:qtest").value, "started") << i;
        ASSERT_EQ(stratum_start(env).value, "started") << i;
        ASSERT_EQ(pool_miner_start(env, engine.string(), {"--pool", "127.0.0.1:1"}).value, "started") << i;
        for (Slot* s : {&procs.node, &procs.miner, &procs.stratum, &procs.pool}) groups.insert(slot_pid(*s));
        if (i % 10 == 0) engine_pid(t, "pool");  // now and then let the script start its engine first
        Captured stopped;
        stop_node(env, stopped.reply());
        miner_stop(env);
        stratum_stop(env);
        pool_miner_stop(env);
    }
    ASSERT_EQ(groups.size(), 400u);
    EXPECT_TRUE(eventually([&] {
        for (pid_t g : groups)
            if (!group_members(g).empty()) return false;
        return true;
    })) << "a started process still runs";
    EXPECT_TRUE(eventually([&] { return our_zombies(groups).empty(); })) << "a child was never reaped";
    // The collector may be reading a killed member's /proc entry right now: only a descriptor that
    // stays open is one left behind.
    EXPECT_TRUE(eventually([&] { return open_descriptors() == fds_before; }))
        << "a descriptor was left open: " << open_descriptors() << " instead of " << fds_before;
    EXPECT_FALSE(std::filesystem::exists(t.data / "children" / "node.json"));
    EXPECT_FALSE(std::filesystem::exists(t.data / "children" / "pool.json"));
}
