/*
 * Exercises the life of a child process against real shell scripts in a temporary application
 * folder: where its files go, how it is started with a log, how a slot holds it and how it is
 * stopped and reaped. A test installs a script, spawns it and then either waits for the pid itself
 * or moves the child into a slot, where alive and kill take over. Scripts run at their own pace,
 * so a log is read only after a wait or by polling. Reading log tails, checking UTF-8 and making
 * private folders are tested alongside.
 */
#include "procs/procs.h"

#include "procs/log_tail.h"
#include "utf8.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support.h"

using namespace ovrel;
using ovrel::testing::TempApp;

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file, which lets
// callers poll for a log that does not exist yet.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The parents come first because a stream does not create folders. The temporary stream closes at
// the end of its statement, so the content can be read back once this returns.
void write_file(const std::filesystem::path& p, const std::string& content) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// Waits (bounded) until `pred` holds; the children here finish in milliseconds.
template <class Pred>
bool eventually(Pred pred) {
    // 500 rounds of 10 ms give about five seconds; the extra try after the loop covers a change
    // during the last sleep.
    for (int i = 0; i < 500; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

Result<Child> run_script(const TempApp& t, const std::string& name, const std::string& body, const std::string& log) {
    auto path = t.install(name, "#!/bin/sh\n" + body);
    return spawn(t.app, Command{path, {}, std::nullopt}, log);
}

// The process is gone for good: neither running nor left as a zombie.
bool reaped(pid_t pid) {
    // A zombie keeps its /proc entry until its parent waits for it, so only a collected process
    // makes this open fail.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    return !stat.good();
}

}  // namespace

TEST(Folders, RootBinAndLogpathFollowTheApplicationFolders) {
    TempApp t;
    EXPECT_EQ(*root(t.app), t.data);
    // TempApp's constructor creates just the resource side, so the data folder has to exist by now
    // through the root call.
    EXPECT_TRUE(std::filesystem::is_directory(t.data));
    EXPECT_EQ(*bin(t.app, "ovreld"), t.resources / "bin" / "ovreld");
    EXPECT_EQ(*logpath(t.app, "node"), t.data / "logs" / "node.log");
    EXPECT_TRUE(std::filesystem::is_directory(t.data / "logs"));
}

TEST(Folders, UnresolvableFoldersAreErrorsNotCrashes) {
    // Both folders hold an error in place of a path. Calls that return a Result pass that text on,
    // and spawn fails on the data folder although its program needs neither; tail has no way to
    // report an error and answers with empty text.
    App app(Error{"no data folder"}, Error{"no resource folder"});
    EXPECT_EQ(root(app).error(), "no data folder");
    EXPECT_EQ(logpath(app, "node").error(), "no data folder");
    EXPECT_EQ(bin(app, "ovreld").error(), "no resource folder");
    EXPECT_EQ(spawn(app, Command{"/bin/true", {}, std::nullopt}, "node").error(), "no data folder");
    EXPECT_EQ(tail(app, "node", 100), "");
}

TEST(Tail, ReadsAtMostTheLastBytes) {
    TempApp t;
    EXPECT_EQ(tail(t.app, "never", 9000), "") << "a log that was never created reads as empty";

    write_file(t.log("small"), "one\ntwo\n");
    EXPECT_EQ(tail(t.app, "small", 9000), "one\ntwo\n");

    std::string big;
    for (int i = 0; big.size() < 20000; ++i) big += "line " + std::to_string(i) + "\n";
    big.resize(20000);
    write_file(t.log("big"), big);
    // The window starts at 20000 - 9000 = 11000, which may fall in the middle of a line: the tail
    // is cut by bytes, not by lines.
    EXPECT_EQ(tail(t.app, "big", 9000), big.substr(11000));
    EXPECT_EQ(tail(t.app, "big", 20000), big);
}

TEST(Tail, WindowThatIsNotValidUtf8ReadsAsEmpty) {
    TempApp t;
    // "é" is two bytes; put its second byte at the window's first position.
    std::string log(10999, 'a');
    log += "\xC3\xA9";
    log += std::string(20000 - log.size(), 'b');
    write_file(t.log("node"), log);
    // The two bytes of the letter sit at 10999 and 11000. A window of 9000 starts at 11000, on the
    // second byte, and the whole text is given up rather than just that byte. One byte more starts
    // at 10999 and takes in the full letter.
    EXPECT_EQ(tail(t.app, "node", 9000), "");
    EXPECT_EQ(tail(t.app, "node", 9001).size(), 9001u);
}

TEST(Utf8, Validation) {
    struct Case { const char* bytes; bool ok; };
    // The refused cases are a continuation byte on its own, a sequence cut short, an overlong
    // form, a surrogate, a value above U+10FFFF and a byte that UTF-8 never uses.
    for (auto c : {Case{"plain", true}, Case{"\xC3\xA9", true}, Case{"\xE2\x82\xAC", true}, Case{"\xF0\x9F\x98\x80", true},
                   Case{"\xA9", false}, Case{"\xC3", false}, Case{"\xC0\xAF", false}, Case{"\xED\xA0\x80", false},
                   Case{"\xF4\x90\x80\x80", false}, Case{"\xFF", false}})
        EXPECT_EQ(valid_utf8(c.bytes), c.ok) << c.bytes;
}

TEST(Spawn, StdoutAndStderrShareOneTruncatedLog) {
    TempApp t;
    write_file(t.log("miner"), "output of an older run that must not survive\n");
    // The script alternates between its two outputs, so the expected text holds only if both write
    // to the same log without overwriting each other.
    auto child = run_script(t, "talker", "echo out-1\necho err-1 >&2\necho out-2\n", "miner");
    ASSERT_TRUE(child) << child.error();
    int status;
    ASSERT_EQ(::waitpid(child->pid(), &status, 0), child->pid());
    EXPECT_EQ(read_file(t.log("miner")), "out-1\nerr-1\nout-2\n");
}

TEST(Spawn, PassesArgumentsAndWorkingFolder) {
    TempApp t;
    auto script = t.install("args", "#!/bin/sh\necho \"$1|$2|$(pwd)\"\n");
    std::filesystem::create_directories(t.base / "work");
    auto child = spawn(t.app, Command{script, {"a b", "--x=1"}, t.base / "work"}, "pool");
    ASSERT_TRUE(child) << child.error();
    int status;
    ::waitpid(child->pid(), &status, 0);
    EXPECT_EQ(read_file(t.log("pool")), "a b|--x=1|" + (t.base / "work").string() + "\n");
}

TEST(Spawn, MissingExecutableFailsWithTheSystemTextAndLeavesAnEmptyLog) {
    TempApp t;
    write_file(t.log("node"), "old run\n");
    // No such program was installed. The exec failure has to come back from spawn itself, and the
    // old log is emptied even though nothing ran.
    auto child = spawn(t.app, Command{t.resources / "bin" / "ovreld", {}, std::nullopt}, "node");
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error(), "No such file or directory (os error 2)");
    EXPECT_EQ(read_file(t.log("node")), "");
}

TEST(Spawn, ChildKeepsNoDescriptorOfOurs) {
    TempApp t;
    int pipefd[2];
    ASSERT_EQ(::pipe(pipefd), 0);  // not close-on-exec on purpose
    // The script gets the two descriptor numbers as arguments and looks for them under its own
    // /proc entry, so any inherited one adds a line before "done".
    auto script = t.install("fds", "#!/bin/sh\nfor fd in \"$@\"; do [ -e /proc/$$/fd/$fd ] && echo \"leaked $fd\"; done; echo done\n");
    auto child = spawn(t.app, Command{script, {std::to_string(pipefd[0]), std::to_string(pipefd[1])}, std::nullopt}, "miner");
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    ASSERT_TRUE(child);
    int status;
    ::waitpid(child->pid(), &status, 0);
    EXPECT_EQ(read_file(t.log("miner")), "done\n");
}

TEST(Slots, KillEmptiesTheSlotAndLeavesNoZombie) {
    TempApp t;
    Slot slot;
    kill(slot);  // empty: nothing happens
    EXPECT_FALSE(alive(slot));

    auto child = run_script(t, "sleeper", "exec sleep 60\n", "node");
    ASSERT_TRUE(child);
    pid_t pid = child->pid();
    slot.store(std::move(*child));
    EXPECT_TRUE(alive(slot));
    EXPECT_TRUE(alive(slot)) << "a running child stays in its slot";

    kill(slot);
    EXPECT_FALSE(slot.occupied());
    EXPECT_FALSE(alive(slot));
    // The slot is empty as soon as kill returns, but the reaping may finish later, hence the
    // polling.
    EXPECT_TRUE(eventually([&] { return reaped(pid); })) << "killed child was never reaped";
}

TEST(Slots, ChildThatExitedOnItsOwnIsFreedByAlive) {
    TempApp t;
    Slot slot;
    auto child = run_script(t, "quick", "exit 3\n", "miner");
    ASSERT_TRUE(child);
    pid_t pid = child->pid();
    slot.store(std::move(*child));
    // Until a liveness test runs, the slot stays occupied.
    EXPECT_TRUE(slot.occupied());
    EXPECT_TRUE(eventually([&] { return !alive(slot); }));
    EXPECT_FALSE(slot.occupied());
    EXPECT_FALSE(alive(slot));
    // No polling here: the alive call that freed the slot has already collected the child.
    EXPECT_TRUE(reaped(pid));
}

TEST(Slots, KillAfterTheChildEndedStillEmptiesTheSlot) {
    TempApp t;
    Slot slot;
    auto child = run_script(t, "quick", "exit 0\n", "stratum");
    ASSERT_TRUE(child);
    pid_t pid = child->pid();
    slot.store(std::move(*child));
    // Gives the script time to end, so that kill normally meets a zombie instead of a running
    // process.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(slot);
    EXPECT_FALSE(slot.occupied());
    EXPECT_TRUE(eventually([&] { return reaped(pid); }));
}

namespace {
// Outlives a single kill_all call, so it is cleared before each one.
std::vector<Slot*> killed;
void record_kill(Slot& s) {
    killed.push_back(&s);
    kill(s);
}
}  // namespace

TEST(Slots, CleanUpKillsEveryRoleNodeFirstPoolLast) {
    TempApp t;
    Procs procs;
    std::vector<pid_t> pids;
    for (Slot* s : {&procs.node, &procs.miner, &procs.stratum, &procs.pool}) {
        auto child = run_script(t, "sleeper", "exec sleep 60\n", "node");
        ASSERT_TRUE(child);
        pids.push_back(child->pid());
        s->store(std::move(*child));
    }
    killed.clear();
    kill_all(procs, record_kill);
    EXPECT_EQ(killed, (std::vector<Slot*>{&procs.node, &procs.miner, &procs.stratum, &procs.pool}));
    for (pid_t pid : pids) EXPECT_TRUE(eventually([&] { return reaped(pid); })) << pid;

    killed.clear();
    kill_all(procs, record_kill);  // nothing left: still fine
    // Empty slots are handed to the kill function too, so the count stays at four.
    EXPECT_EQ(killed.size(), 4u);
    for (Slot* s : killed) EXPECT_FALSE(s->occupied());
}

TEST(Slots, SecondStartLeavesOnlyItsOwnOutput) {
    TempApp t;
    Slot slot;
    auto first = run_script(t, "run1", "echo first\nexec sleep 60\n", "stratum");
    ASSERT_TRUE(first);
    slot.store(std::move(*first));
    // Without this wait the first run could be killed before it wrote anything, and the test would
    // not show that its output is removed.
    ASSERT_TRUE(eventually([&] { return read_file(t.log("stratum")) == "first\n"; }));
    kill(slot);
    auto second = run_script(t, "run2", "echo second\n", "stratum");
    ASSERT_TRUE(second);
    int status;
    ::waitpid(second->pid(), &status, 0);
    EXPECT_EQ(read_file(t.log("stratum")), "second\n");
}

TEST(Folders, PrivateDirIsForTheUserOnly) {
    TempApp t;
    auto mode = [](const std::filesystem::path& p) {
        struct stat st{};
        ::stat(p.c_str(), &st);
        // Drops the file type and keeps the permission bits along with setuid, setgid and sticky.
        return st.st_mode & 07777;
    };
    auto fresh = t.data / "webview" / "data";
    ASSERT_EQ(*private_dir(fresh), fresh);
    EXPECT_EQ(mode(fresh), 0700u);
    // Only the owner bits are compared, because the rest depends on the umask.
    EXPECT_EQ(mode(t.data / "webview") & 0700, 0700u) << "its parents are made as usual";

    for (unsigned before : {0755u, 0777u, 0711u, 0700u, 0500u}) {
        // The name carries the mode in decimal, so 0755 becomes "made-493".
        auto dir = t.base / ("made-" + std::to_string(before));
        std::filesystem::create_directories(dir);
        ::chmod(dir.c_str(), before);
        std::ofstream(dir / "kept") << "x";
        ASSERT_TRUE(private_dir(dir)) << before;
        EXPECT_EQ(mode(dir), 0700u) << "an earlier folder with mode " << before << " is tightened";
        EXPECT_EQ(read_file(dir / "kept"), "x") << "and keeps what it holds";
    }

    write_file(t.base / "a-file", "");
    EXPECT_EQ(private_dir(t.base / "a-file").error(), "Not a directory (os error 20)");
    auto below = private_dir(t.base / "a-file" / "below");
    ASSERT_FALSE(below);
    EXPECT_NE(below.error().find("(os error "), std::string::npos) << below.error();
}
