// How a program ended and what it printed last: the exit status or signal from the liveness
// test, and the last lines of its log as they were before a restart empties it.
#include "procs/commands.h"

#include <signal.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "mining/launchers.h"
#include "procs/log_tail.h"
#include "support.h"

using namespace ovrel;
using ovrel::testing::Captured;
using ovrel::testing::InlineWorker;
using ovrel::testing::TempApp;

namespace {

// Polls the condition up to 500 times with 10 ms pauses, about five seconds plus the condition's
// own time, then gives it one last try. Children exit and write their logs in their own time, so a
// single check would race them.
template <class Pred>
bool eventually(Pred pred) {
    for (int i = 0; i < 500; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

// The env member is built from the four members above it, so it has to stay declared after them.
struct Roles {
    TempApp t;
    Procs procs;
    InlineWorker worker;
    Settings settings;
    Env env{t.app, procs, worker, settings};

    // A destructor's body runs before the members are destroyed, so the children are stopped
    // before TempApp removes the folder that holds their scripts and logs.
    ~Roles() { kill_all(procs); }

    // The answer is read as soon as program_end returns, so the reply must have come by then;
    // InlineWorker finishes any work it is given on the calling thread.
    json end(const std::string& role) {
        Captured c;
        program_end(env, role, c.reply());
        EXPECT_TRUE(c.called);
        EXPECT_TRUE(c.answer.ok) << c.answer.value.dump();
        return c.answer.value;
    }
    // A failed ASSERT_TRUE leaves only this helper, not the test that called it, and the slot then
    // keeps what it had.
    void start(Slot& slot, const std::string& name, const std::string& body, const std::string& log) {
        auto path = t.install(name, "#!/bin/sh\n" + body);
        auto child = spawn(t.app, Command{path, {}, std::nullopt}, log);
        ASSERT_TRUE(child);
        slot.store(std::move(*child));
    }
};

}  // namespace

TEST(LastLines, TheLastLinesWithTextOldestFirst) {
    struct Case {
        std::string text;
        bool cut;
        std::vector<std::string> want;
    };
    // In the third case the carriage returns are dropped, the empty and the blank line are
    // skipped, and the unfinished "c" still counts. A cut text without any newline is all
    // fragment, so it gives nothing.
    for (const auto& c : std::vector<Case>{
             {"a\nb\nc\nd\n", false, {"b", "c", "d"}},
             {"a\nb\n", false, {"a", "b"}},
             {"a\r\nb\r\n\r\n  \nc", false, {"a", "b", "c"}},
             // The first line of a cut window is the end of an older line: never shown.
             {"tail of x\nb\n", true, {"b"}},
             {"only a fragment", true, {}},
             {"only a line", false, {"only a line"}},
             {"", false, {}},
             {"\n\n\n", false, {}},
         }) {
        EXPECT_EQ(last_lines(c.text, c.cut, 3), c.want) << c.text;
    }
}

TEST(ProgramEnd, AnExitStatusAndTheLogsLastLines) {
    Roles r;
    // Four lines are written, one of them to stderr, and only three are kept: "one" falls out, and
    // the error line shows that both streams reach the same log.
    r.start(r.procs.miner, "ovrelminer", "echo one; echo two; echo three; echo 'error: lost the node' >&2; exit 3\n",
            "miner");
    ASSERT_TRUE(eventually([&] { return !alive(r.procs.miner); }));
    EXPECT_EQ(r.end("miner").dump(),
              R"({"ended":true,"exitStatus":3,"lines":["two","three","error: lost the node"],"signal":null})");
}

TEST(ProgramEnd, ASignalFromOutsideIsTheEnd) {
    Roles r;
    // With exec, sleep takes over the shell's process, so the pid in the slot is that of sleep
    // itself and the signal leaves no orphan running.
    r.start(r.procs.pool, "engine", "echo started; exec sleep 30\n", "pool");
    pid_t pid = r.procs.pool.child->pid();
    // Waiting for the line proves that the echo has run; a kill before that could leave the log
    // empty and fail the last comparison.
    ASSERT_TRUE(eventually([&] { return r.end("pool")["lines"] == json::array({"started"}); }));
    EXPECT_EQ(r.end("pool")["ended"], false) << "a running program has not ended";
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(eventually([&] { return r.end("pool")["ended"] == true; }));
    // Status and signal exclude each other: death by SIGKILL gives signal 9 and a null exitStatus,
    // where the exit 3 above gave the reverse.
    EXPECT_EQ(r.end("pool").dump(), R"({"ended":true,"exitStatus":null,"lines":["started"],"signal":9})");
}

TEST(ProgramEnd, AStopOrANewStartForgetsTheEnd) {
    Roles r;
    r.start(r.procs.stratum, "bridge", "exit 1\n", "stratum");
    ASSERT_TRUE(eventually([&] { return r.end("stratum")["ended"] == true; }));
    kill(r.procs.stratum);
    EXPECT_EQ(r.end("stratum")["ended"], false);

    r.start(r.procs.node, "ovreld", "exit 2\n", "node");
    ASSERT_TRUE(eventually([&] { return r.end("node")["exitStatus"] == 2; }));
    // The new program goes into the slot that still remembers exit status 2, and that status must
    // not be reported for it.
    r.start(r.procs.node, "ovreld", "exec sleep 30\n", "node");
    EXPECT_EQ(r.end("node")["ended"], false);
    kill(r.procs.node);
}

TEST(ProgramEnd, OnlyTheFourRolesAndNoLogIsNoLines) {
    Roles r;
    EXPECT_EQ(r.end("miner").dump(), R"({"ended":false,"exitStatus":null,"lines":[],"signal":null})");
    // Role names must match exactly, so a capital letter or a path is refused. program_end is
    // called directly because end() expects an ok answer.
    for (const char* role : {"", "Miner", "../miner", "runner"}) {
        Captured c;
        program_end(r.env, role, c.reply());
        EXPECT_FALSE(c.answer.ok) << role;
    }
}

TEST(ProgramEnd, AStartThatIsRefusedLeavesNoOlderEndBehind) {
    Roles r;
    r.start(r.procs.pool, "engine", "exit 4\n", "pool");
    ASSERT_TRUE(eventually([&] { return r.end("pool")["exitStatus"] == 4; }));
    // The engine path does not exist, so no new child replaces the old one, yet exit status 4 must
    // be gone all the same.
    auto answer = pool_miner_start(r.env, (r.t.base / "no-such-engine").string(), {});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(r.end("pool")["ended"], false) << "the refused start ended nothing";
}
