// Starting, stopping and watching the solo miner, the stratum bridge and a pool engine, against
// fake programs in a throwaway resource folder.
#include <gtest/gtest.h>

#include "mining/launchers.h"
#include "mining/stratum_config.h"
#include "node_fakes.h"
#include "support.h"

using namespace ovrel;
using namespace ovrel::testing;

namespace {

// Stays up until killed, writing nothing: the test writes the log itself.
const char* kQuiet = "#!/bin/sh\nexec sleep 60\n";
// Writes its argument count and arguments (NUL-separated, whole or not at all) beside itself,
// then stays up.
const char* kRecorder = "#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.args\"\nexec sleep 60\n";
// Ends at once, as a miner that cannot reach anything might.
const char* kQuitter = "#!/bin/sh\necho giving up\nexit 3\n";

// Members are built in the order they are declared, so env has to stay below the four it is made
// from, and config below t.
struct Mining {
    TempApp t;
    Procs procs;
    InlineWorker worker;
    Settings settings;
    Env env{t.app, procs, worker, settings};
    std::filesystem::path config = t.data / "stratum" / "config.yaml";

    // The body of a destructor runs before the members are destroyed, so the children, some of
    // which would sleep for a minute, are killed while procs and the temporary folder still exist.
    ~Mining() { kill_all(procs); }

    // The fixtures import their shared module, so they are linked, not copied.
    void fixture(const std::string& name, const std::string& file) const {
        std::filesystem::create_symlink(std::filesystem::path(OVREL_FIXTURES) / file, t.resources / "bin" / name);
    }
    json status() { return mining_status_record(env); }
    // Reads the pid under the slot's lock and gives -1 for an empty slot. Tests that need the pid
    // after a stop must fetch it before, since the stop empties the slot.
    pid_t pid(Slot& s) {
        std::lock_guard lock(s.m);
        return s.child ? s.child->pid() : -1;
    }
    // The arguments a recorder program was started with; its args file is replaced on each start.
    std::vector<std::string> args_of(const std::filesystem::path& program) {
        auto file = program.string() + ".args";
        // A start answers before the program has written anything. The recorder renames its
        // finished file into place, so once the file exists it is complete.
        EXPECT_TRUE(eventually([&] { return std::filesystem::exists(file); }));
        std::vector<std::string> out;
        std::string all = slurp(file);
        // Removed after reading, so that a call after the next start waits for the new file
        // instead of returning the arguments of the earlier one.
        std::filesystem::remove(file);
        // Each item ends in NUL, so empty arguments survive the split: "2", "--pool" and "" are
        // stored as 2\0--pool\0\0 and come back as three strings, the first being the count.
        size_t at = 0;
        while (at < all.size()) {
            size_t end = all.find('\0', at);
            out.push_back(all.substr(at, end - at));
            at = end + 1;
        }
        EXPECT_FALSE(out.empty());
        // The ASSERT macros cannot be used in a function that returns a value, so this return
        // keeps front() from being called on an empty vector.
        if (out.empty()) return out;
        EXPECT_EQ(out.front(), std::to_string(out.size() - 1)) << "argument count";
        return std::vector(out.begin() + 1, out.end());
    }
    // Overwrites a role's log, as if the program had written it.
    void write_log(const std::string& role, const std::string& text) const { std::ofstream(t.log(role)) << text; }
};

// A fragment to be spliced into a larger object: it starts with the member name and has no outer
// braces. Members stand in alphabetical order because the JSON library sorts its keys, and the
// dumps are compared as text.
const std::string kNoSources =
    R"("sources":{"miner":{"blocks":0,"hashrate":"0 H/s","running":false},"pool":{"hashrate":"0 H/s","running":false},)"
    R"("stratum":{"hashrate":"0 H/s","headers":[],"rigs":[],"running":false}})";

void expect_answer(const Answer& a, const std::string& want) {
    EXPECT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.value, want);
}

}  // namespace

TEST(SoloMiner, StartsAgainstTheLocalNodeWithTheAddressAsGiven) {
    Mining m;
    auto miner = m.t.install("ovrelminer", kRecorder);
    expect_answer(solo_miner_start(m.env, "ovrel:"), "started");
    // The bare prefix "ovrel:" is enough for the launcher, which hands it on unchanged; whether it
    // names a real wallet is not checked here.
    EXPECT_EQ(m.args_of(miner), (std::vector<std::string>{"--rpcserver=127.0.0.1:22110", "--miningaddr=ovrel:"}));

    const pid_t first = m.pid(m.procs.miner);
    expect_answer(solo_miner_start(m.env, "ovrel:qother"), "running");
    EXPECT_EQ(m.pid(m.procs.miner), first) << "a second start neither restarts nor re-addresses the miner";
}

TEST(SoloMiner, AddressRuleComesBeforeTheSlot) {
    Mining m;
    m.t.install("ovrelminer", kQuiet);
    // The first pass has an empty slot, the second a running miner. A bad address must give the
    // same error in both, so the check cannot sit behind the "running" answer.
    for (bool running : {false, true}) {
        if (running) expect_answer(solo_miner_start(m.env, "ovrel:qq"), "started");
        // The prefix must match exactly: upper case is not folded, a leading blank is not trimmed,
        // and the colon is required.
        for (const std::string bad : {"OVREL:qq", " ovrel:qq", "", "ovrel", "other:qq", "ovrel;qq"}) {
            auto a = solo_miner_start(m.env, bad);
            EXPECT_FALSE(a.ok) << "'" << bad << "' while running=" << running;
            EXPECT_EQ(a.error, "enter a valid ovrel: address");
        }
    }
}

TEST(SoloMiner, MissingProgramIsTheSpawnErrorAndAnEmptySlot) {
    Mining m;
    auto a = solo_miner_start(m.env, "ovrel:qq");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, "could not start " + (m.t.resources / "bin" / "ovrelminer").string() +
                           ": No such file or directory (os error 2)");
    EXPECT_FALSE(m.procs.miner.occupied());
    // The log is created even though the program never ran, and stays empty, so the failure is
    // reported in the answer and not in the log.
    EXPECT_TRUE(std::filesystem::exists(m.t.log("miner")));
    EXPECT_EQ(std::filesystem::file_size(m.t.log("miner")), 0u);
}

TEST(SoloMiner, AnExitedMinerHoldsItsSlotUntilTheNextStatus) {
    Mining m;
    m.t.install("ovrelminer", kQuitter);
    expect_answer(solo_miner_start(m.env, "ovrel:qq"), "started");
    const pid_t p = m.pid(m.procs.miner);
    // Waits until the miner has exited but has not been collected. Without this the next start
    // could answer "running" simply because the script was still alive.
    ASSERT_TRUE(eventually([&] { return zombie(p); }));
    expect_answer(solo_miner_start(m.env, "ovrel:qq"), "running");
    // Asking for the status is what collects the exited child and frees the slot; the start just
    // above only saw that the slot was taken.
    EXPECT_EQ(m.status()["miner"], false);
    EXPECT_FALSE(m.procs.miner.occupied());
    EXPECT_TRUE(gone(p)) << "its exit status was collected";
    expect_answer(solo_miner_start(m.env, "ovrel:qq"), "started");
}

TEST(Stratum, WritesItsExactConfigAndRunsInItsFolder) {
    Mining m;
    // The path reaches the fake bridge through the environment, so it has to be set before the
    // start. It is unset right afterwards, and the second start in this test no longer carries it.
    const auto args_file = m.t.base / "args";
    ::setenv("FAKE_MINING_ARGS_FILE", args_file.c_str(), 1);
    m.fixture("ovrel-stratum", "fake-ovrel-stratum");
    expect_answer(stratum_start(m.env), "started");
    ::unsetenv("FAKE_MINING_ARGS_FILE");

    const std::string want =
        "stratum_port: :5555\novreld_address: localhost:22110\nmin_share_diff: 4\nextranonce_size: 2\n"
        "print_stats: true\nlog_to_file: false\n";
    // Checks the expected text itself, so that an accidental edit to the literal above is noticed
    // separately from a change in what the launcher writes.
    EXPECT_EQ(want.size(), 126u);
    EXPECT_EQ(slurp(m.config), want);
    // The start returns before the bridge has written its line, so an empty or absent file only
    // means that it is too early to parse.
    ASSERT_TRUE(eventually([&] { return !slurp(args_file).empty(); }));
    auto started = json::parse(lines_of(slurp(args_file)).at(0));
    EXPECT_EQ(started["cwd"], (m.t.data / "stratum").string());
    EXPECT_EQ(started["args"], json::array());

    // The user's edit survives while the bridge runs, and is replaced by the next start.
    std::ofstream(m.config) << "stratum_port: :6666\n";
    // The "running" answer has to come before the config is written; otherwise a second start
    // would overwrite the edit under a live bridge.
    expect_answer(stratum_start(m.env), "running");
    EXPECT_EQ(slurp(m.config), "stratum_port: :6666\n");
    expect_answer(stratum_stop(m.env), "stopped");
    expect_answer(stratum_start(m.env), "started");
    EXPECT_EQ(slurp(m.config), want);
}

TEST(Stratum, UnwritableConfigIsTheFileErrorAndNoBridge) {
    Mining m;
    m.fixture("ovrel-stratum", "fake-ovrel-stratum");
    std::filesystem::create_directories(m.t.data);
    // A plain file named "stratum" makes it impossible to create anything below that path, which
    // gives ENOTDIR, error 20.
    std::ofstream(m.t.data / "stratum") << "a file where the folder belongs";
    auto a = stratum_start(m.env);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, "Not a directory (os error 20)");
    EXPECT_FALSE(m.procs.stratum.occupied());
    // A failed spawn leaves an empty log behind, as the missing miner shows, so the absence of a
    // log proves that the launcher stopped before trying.
    EXPECT_FALSE(std::filesystem::exists(m.t.log("stratum"))) << "nothing was spawned";
}

TEST(PoolEngine, ArgumentsPassAsGivenOneEach) {
    Mining m;
    auto engine = m.t.install("other-miner", kRecorder);
    // Each value would change if a shell or a joined command line came in between: the blank would
    // split one argument in two, the empty string would vanish, and the substitution and the star
    // would be expanded.
    const std::vector<std::string> args{"--pool", "stratum+tcp://127.0.0.1:1 x", "", "$(touch pwned)", "*"};
    expect_answer(pool_miner_start(m.env, engine.string(), args), "started");
    EXPECT_EQ(m.args_of(engine), args);
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    // Frees the slot; with the engine still up, the next start would answer "running" and record
    // nothing.
    expect_answer(pool_miner_stop(m.env), "stopped");

    expect_answer(pool_miner_start(m.env, engine.string(), {}), "started");
    // The recorder then writes only its count, "0", which args_of checks and strips, leaving an
    // empty list.
    EXPECT_EQ(m.args_of(engine), std::vector<std::string>{}) << "no arguments at all";
}

TEST(PoolEngine, BlankOrMissingEngine) {
    Mining m;
    // Whitespace alone counts as no engine chosen and gets its own message, while a path that
    // merely does not exist goes on to the spawn and returns the system's error.
    for (const std::string blank : {"", "   ", "\t\n"}) {
        auto a = pool_miner_start(m.env, blank, {"x"});
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.error, "choose your mining engine (miner .exe)");
    }
    auto a = pool_miner_start(m.env, (m.t.base / "no-such-miner").string(), {});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, "could not start " + (m.t.base / "no-such-miner").string() +
                           ": No such file or directory (os error 2)");
    EXPECT_FALSE(m.procs.pool.occupied());
    // The path is the user's, taken exactly: a leading blank names another file.
    auto engine = m.t.install("other-miner", kQuiet);
    // The engine is installed and would start under its exact path, so this fails only if the
    // leading blank is kept and not trimmed.
    EXPECT_FALSE(pool_miner_start(m.env, " " + engine.string(), {}).ok);
    EXPECT_FALSE(m.procs.pool.occupied());
}

TEST(Stops, NeverFailAndEmptyTheSlot) {
    Mining m;
    // With nothing started, each stop must still answer "stopped", so a caller need not ask first
    // whether a program is running.
    for (auto stop : {miner_stop, stratum_stop, pool_miner_stop}) expect_answer(stop(m.env), "stopped");
    m.t.install("ovrelminer", kQuiet);
    expect_answer(solo_miner_start(m.env, "ovrel:qq"), "started");
    const pid_t p = m.pid(m.procs.miner);
    expect_answer(miner_stop(m.env), "stopped");
    EXPECT_FALSE(m.procs.miner.occupied());
    // The slot is already empty here, but the process may take a moment longer to disappear, hence
    // the wait on the pid saved above.
    EXPECT_TRUE(eventually([&] { return gone(p); }));
}

TEST(Status, NothingRunningAnswersTheDefaultsInOrder) {
    Mining m;
    auto s = m.status();
    // Compares the dumped text and not the parsed value, which fixes the member names and number
    // formats as well as the figures.
    EXPECT_EQ(s.dump(), R"({"blocks":0,"hashrate":"0 H/s","miner":false,)" + kNoSources +
                            R"(,"stratum":false,"workers":0})");
}

TEST(Status, ReadsTheFakeProgramsByPriority) {
    Mining m;
    m.fixture("ovrelminer", "fake-ovrelminer");
    m.fixture("ovrel-stratum", "fake-ovrel-stratum");
    auto engine = m.t.base / "other-miner";
    std::filesystem::create_symlink(std::filesystem::path(OVREL_FIXTURES) / "fake-pool-engine", engine);

    // The programs start from lowest to highest priority: miner, pool engine, bridge. Each new one
    // must take over the headline rate while the earlier ones keep running, and each wait allows
    // for the time its first log lines need.
    expect_answer(solo_miner_start(m.env, "ovrel:qq"), "started");
    ASSERT_TRUE(eventually([&] { return m.status()["hashrate"] == "12.34 Khash/s"; }));
    EXPECT_EQ(m.status()["miner"], true);

    expect_answer(pool_miner_start(m.env, engine.string(), {}), "started");
    ASSERT_TRUE(eventually([&] { return m.status()["hashrate"] == "Speed (15s): 95.52 Mh/s"; }));

    expect_answer(stratum_start(m.env), "started");
    ASSERT_TRUE(eventually([&] { return m.status()["hashrate"] == "2.50GH/s"; }));
    auto s = m.status();
    EXPECT_EQ(s["workers"], 2);
    EXPECT_EQ(s["blocks"], 3);
    EXPECT_EQ(s["miner"], true);
    EXPECT_EQ(s["stratum"], true);

    stratum_stop(m.env);
    pool_miner_stop(m.env);
    // With the bridge and the engine stopped, the headline falls back to the miner, which ran all
    // along, and the bridge's two workers no longer count.
    s = m.status();
    EXPECT_EQ(s["hashrate"], "12.34 Khash/s");
    EXPECT_EQ(s["workers"], 0);
    EXPECT_EQ(s["stratum"], false);
}

TEST(Status, BridgeWithoutATableYetShowsNoFigures) {
    Mining m;
    m.t.install("ovrel-stratum", kQuiet);
    expect_answer(stratum_start(m.env), "started");
    m.write_log("stratum", "listening on :5555\n");
    // Running and having figures are separate: the bridge is reported as up, while its rate,
    // headers and rigs keep their defaults until the log holds a table.
    EXPECT_EQ(m.status().dump(),
              R"({"blocks":0,"hashrate":"0 H/s","miner":false,"sources":{"miner":{"blocks":0,"hashrate":"0 H/s","running":false},)"
              R"("pool":{"hashrate":"0 H/s","running":false},)"
              R"("stratum":{"hashrate":"0 H/s","headers":[],"rigs":[],"running":true}},"stratum":true,"workers":0})");
}

// A log window that starts inside a multi-byte character must not read as nothing: the figure
// would flicker to "0 H/s" every time the cut lands in one.
TEST(Status, WindowCutInsideACharacterKeepsTheFigure) {
    Mining m;
    m.t.install("ovrelminer", kQuiet);
    expect_answer(solo_miner_start(m.env, "ovrel:qq"), "started");
    const std::string report = "hash rate is 7.00 Mhash/s\n";
    const std::string euro = "\xE2\x82\xAC";
    // The euro sign takes three bytes, so 0 starts the window on it, 1 and 2 start inside it, and
    // 3 starts just behind it.
    for (size_t lead : {0, 1, 2, 3}) {
        // The last 3000 bytes begin `lead` bytes into the euro sign.
        std::string body(3000 + lead - euro.size() - report.size(), 'x');
        std::string log = std::string(100, 'y') + euro + body + report;
        // The sign begins at byte 100. With lead 2 the body has 3000 + 2 - 3 - 26 = 2973 bytes and
        // the whole log 3102, so the last 3000 bytes start at 102, on the sign's third byte.
        ASSERT_EQ(log.size() - 3000, 100 + lead);
        m.write_log("miner", log);
        EXPECT_EQ(m.status()["hashrate"], "7.00 Mhash/s") << "cut " << lead << " bytes into the character";
    }
}

TEST(Starts, AProgramThatWillNotStartIsNamedInTheError) {
    Mining m;
    const std::string missing = ": No such file or directory (os error 2)";
    const auto bin = m.t.resources / "bin";
    auto solo = solo_miner_start(m.env, "ovrel:qq");
    EXPECT_EQ(solo.error, "could not start " + (bin / "ovrelminer").string() + missing);
    auto bridge = stratum_start(m.env);
    EXPECT_EQ(bridge.error, "could not start " + (bin / "ovrel-stratum").string() + missing);
    // The engine's path is named exactly as the user gave it, blanks and all.
    const std::string engine = " /opt/other miner/engine";
    auto pool = pool_miner_start(m.env, engine, {"--x"});
    EXPECT_EQ(pool.error, "could not start " + engine + missing);
    // Not an executable at all: the system's own reason, still with the path.
    auto text_file = m.t.base / "notes.txt";
    std::ofstream(text_file) << "not a program\n";
    // A file made by ofstream has no execute permission, so the system refuses it with EACCES,
    // error 13, although it exists.
    EXPECT_EQ(pool_miner_start(m.env, text_file.string(), {}).error,
              "could not start " + text_file.string() + ": Permission denied (os error 13)");
    EXPECT_FALSE(m.procs.miner.occupied() || m.procs.stratum.occupied() || m.procs.pool.occupied());
}

TEST(Status, EverySourceKeepsItsOwnRateAndTheBridgeItsRigs) {
    Mining m;
    m.fixture("ovrelminer", "fake-ovrelminer");
    m.fixture("ovrel-stratum", "fake-ovrel-stratum");
    auto engine = m.t.base / "other-miner";
    std::filesystem::create_symlink(std::filesystem::path(OVREL_FIXTURES) / "fake-pool-engine", engine);
    expect_answer(solo_miner_start(m.env, "ovrel:qq"), "started");
    expect_answer(pool_miner_start(m.env, engine.string(), {}), "started");
    expect_answer(stratum_start(m.env), "started");

    // The three programs fill their logs at their own pace, so this waits until one single status
    // shows all three rates before the details are compared.
    ASSERT_TRUE(eventually([&] {
        auto s = m.status()["sources"];
        return s["miner"]["hashrate"] == "12.34 Khash/s" && s["pool"]["hashrate"] == "Speed (15s): 95.52 Mh/s" &&
               s["stratum"]["hashrate"] == "2.50GH/s";
    }));
    auto s = m.status();
    EXPECT_EQ(s["hashrate"], "2.50GH/s") << "the bridge's rate stays the headline while it runs";
    EXPECT_EQ(s["workers"], 2);
    auto bridge = s["sources"]["stratum"];
    EXPECT_EQ(bridge["running"], true);
    EXPECT_EQ(bridge["headers"], json({"acc/stl/inv", "blocks", "uptime"}));
    EXPECT_EQ(bridge["rigs"].dump(),
              R"([{"columns":{"acc/stl/inv":"120/0/0","blocks":"2","uptime":"1h2m"},"hashrate":"1.25GH/s","worker":"rig-a"},)"
              R"({"columns":{"acc/stl/inv":"118/1/0","blocks":"1","uptime":"1h1m"},"hashrate":"1.25GH/s","worker":"rig-b"}])");
    // Collects the complete list of top-level members, so that one added, dropped or renamed is
    // noticed even where no other check looks at it.
    std::vector<std::string> members;
    for (const auto& [key, value] : s.items()) members.push_back(key);
    EXPECT_EQ(members, (std::vector<std::string>{"blocks", "hashrate", "miner", "sources", "stratum", "workers"}));

    pool_miner_stop(m.env);
    s = m.status();
    // Stopping one source resets only that source: the pool goes back to its defaults while the
    // miner still reads as running.
    EXPECT_EQ(s["sources"]["pool"], json({{"hashrate", "0 H/s"}, {"running", false}}));
    EXPECT_EQ(s["sources"]["miner"]["running"], true);
}

TEST(Status, AStoppedProgramsLogIsNotRead) {
    Mining m;
    // Nothing has been started in this test, so the log folder is made by hand; the files then
    // hold believable figures that must not show up.
    std::filesystem::create_directories(m.t.log("miner").parent_path());
    m.write_log("miner", "hash rate is 9.99 Mhash/s\n");
    m.write_log("pool", "Average Speed (15s): 1 Mh/s\n");
    m.write_log("stratum", " rig-a | 1.00GH/s | 1/0/0 | 0 |\n  | 1.00GH/s | 1/0/0 | 0 |\n");
    // Cutting at the first '{' drops the leading member name, which leaves a complete object that
    // can be parsed.
    EXPECT_EQ(m.status()["sources"], json::parse(kNoSources.substr(kNoSources.find('{'))));
}

// A table taller than the bridge's window: the window starts inside a rig's row, whose name is
// cut short; that row is counted, as the status always did, but not listed as a rig.
TEST(Status, ARigRowCutByTheWindowIsNotListed) {
    Mining m;
    m.t.install("ovrel-stratum", kQuiet);
    expect_answer(stratum_start(m.env), "started");
    std::string rows;
    for (int i = 0; i < 200; ++i) {
        char row[80];
        std::snprintf(row, sizeof row, " rig-%03d        |   1.00GH/s |      1/0/0 |        0 |       1m\n", i);
        rows += row;
    }
    // The totals row and a frame line: just long enough that the window starts two letters into
    // a rig's name.
    const std::string end = "                |  200.00GH/s |  200/0/0 |  0 |       1m\n=========\n";
    const std::string log = rows + end;
    // Each row is 64 bytes and the ending 67, so the log has 200 * 64 + 67 = 12867 bytes and an
    // 8000 byte window starts at 4867. That is 3 bytes into row 76, past the blank, 'r' and 'i'.
    // Checked here because a change to the row format would move the cut.
    ASSERT_EQ(log.substr(log.size() - 8000, 6), "g-076 ");
    m.write_log("stratum", log);
    auto s = m.status();
    // Rows 76 to 199 make 124 workers with the cut one included, while the rig list starts at row
    // 77 and has 123. The totals row has no name and adds to neither.
    EXPECT_EQ(s["workers"], 124);
    auto rigs = s["sources"]["stratum"]["rigs"];
    ASSERT_EQ(rigs.size(), 123u);
    EXPECT_EQ(rigs.front()["worker"], "rig-077");
    EXPECT_EQ(rigs.back()["worker"], "rig-199");
    // The columns take their names from the header row, so without it the values have nothing to
    // be filed under and the object stays empty.
    EXPECT_EQ(rigs.front()["columns"], json::object()) << "the header is outside the window";
}
