// The note kept on disk for each child, and how a later run tells a child of its own from a pid
// that now names something else.
#include "procs/leftover_record.h"
#include "procs/process_identity.h"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "support.h"

using namespace ovrel;
using ovrel::testing::TempApp;

namespace {

// A real /proc/<pid>/stat line with fields 1..22 and a few after.
std::string stat_line(const std::string& comm, char state, const std::string& start) {
    // The start time is the 22nd field, the 20th token after the closing parenthesis. It comes in
    // as text so that a case can put a malformed value there. Parent 1 and group 4242 are fixed,
    // which is what the loop below compares against.
    return "4242 (" + comm + ") " + std::string(1, state) +
           " 1 4242 4242 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 " + start + " 1000 200 18446744073709551615\n";
}

}  // namespace

TEST(ProcStat, StateAndStartTimeFromTheFieldsAfterTheName) {
    struct Case {
        std::string text;
        std::optional<char> state;
        std::uint64_t start;
    };
    // A nullopt state marks text that must be refused as a whole: a start time of "12x" or "-5"
    // fails the parse instead of giving 12 or a wrapped unsigned number. For "a b) c (d" the name
    // ends at the last ')'; stopping at the first would take 'c' for the state.
    const Case cases[] = {
        {stat_line("ovreld", 'S', "123456"), 'S', 123456},
        {stat_line("a b) c (d", 'R', "7"), 'R', 7},  // the name may hold spaces and ')'
        {stat_line("sh", 'Z', "99"), 'Z', 99},
        {"4242 (sh) S 1 2 3", std::nullopt, 0},       // cut short
        {stat_line("sh", 'S', "12x"), std::nullopt, 0},
        {stat_line("sh", 'S', "-5"), std::nullopt, 0},
        {"no parenthesis here", std::nullopt, 0},
        {"", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        auto st = parse_proc_stat(c.text);
        // Stops the test on a mismatch, so past the next line both optionals hold a value and can
        // be dereferenced.
        ASSERT_EQ(st.has_value(), c.state.has_value()) << c.text;
        if (!st) continue;
        EXPECT_EQ(st->state, *c.state) << c.text;
        EXPECT_EQ(st->start_time, c.start) << c.text;
        EXPECT_EQ(st->ppid, 1) << c.text;
        EXPECT_EQ(st->pgrp, 4242) << c.text;
    }
}

TEST(ProcStat, OwnProcessReadsAsRunningAndSame) {
    // The test's own process is one pid sure to be alive, and its real start time is read here so
    // that the checks below can be exact about it.
    auto me = read_proc_stat(::getpid());
    ASSERT_TRUE(me);
    EXPECT_NE(me->state, 'Z');
    EXPECT_TRUE(same_process_alive(::getpid(), me->start_time));
    EXPECT_FALSE(same_process_alive(::getpid(), me->start_time + 1)) << "another start time is another process";
    // 0 and -1 name no single process: kill() takes them as the caller's group and as everything
    // it may signal, so neither may pass for a living child.
    EXPECT_FALSE(same_process_alive(0, 0));
    EXPECT_FALSE(same_process_alive(-1, 0));
}

TEST(RunsProgram, TheExecutableOrTheScriptItsInterpreterRuns) {
    TempApp t;
    auto engine = t.install("engine", "#!/bin/sh\n");
    std::filesystem::create_directories(t.base / "links");
    // A second path to the same script. The link is configured as the program while the command
    // line holds the real path, so comparing the two as plain text would miss the match.
    std::filesystem::create_symlink(engine, t.base / "links" / "engine-link");
    struct Case {
        std::filesystem::path program, exe;
        std::vector<std::string> argv;
        bool runs;
    };
    // A program counts as running when it is the executable itself or the first argument that is
    // not an option. In {"node", "--no-warnings", engine} the option is passed over and the engine
    // matches; in {"/bin/sh", "-c", "x", engine} the first such argument is "x", so it does not.
    // The empty program must not match an empty executable, though the two are equal.
    const Case cases[] = {
        {"/usr/bin/sleep", "/usr/bin/sleep", {"sleep", "60"}, true},
        {engine, "/usr/bin/dash", {"/bin/sh", engine.string(), "--pool"}, true},
        {engine, "/usr/bin/node", {"node", "--no-warnings", engine.string()}, true},
        {t.base / "links" / "engine-link", "/usr/bin/dash", {"/bin/sh", engine.string()}, true},
        {engine, "/usr/bin/dash", {"/bin/sh", "/tmp/other-engine"}, false},
        {engine, "/usr/bin/dash", {"/bin/sh", "-c", "x", engine.string()}, false},  // only named later
        {"/usr/bin/sleep", "/usr/bin/other", {"other", "/usr/bin/sleep"}, true},
        {"/usr/bin/sleep", "/usr/bin/other", {"other"}, false},
        {"", "", {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(runs_program(c.program, c.exe, c.argv), c.runs) << c.program << " " << c.exe;
}

TEST(LeftoverRecord, RoundTripsAndRefusesAnythingElse) {
    // The tag is left out here and has to come back as an empty string; it gets its own round trip
    // once it is set below.
    LeftoverRecord r{4242, 987654321, "node", "/opt/ovrel/bin/ovreld", "public-pruned"};
    auto back = parse_record(record_text(r));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pid, 4242);
    EXPECT_EQ(back->start_time, 987654321u);
    EXPECT_EQ(back->role, "node");
    EXPECT_EQ(back->program, "/opt/ovrel/bin/ovreld");
    EXPECT_EQ(back->note, "public-pruned");
    EXPECT_EQ(back->tag, "");
    r.tag = "node:00ff";
    EXPECT_EQ(parse_record(record_text(r))->tag, "node:00ff");

    // Apart from the texts that are no object or lack members, each entry spoils one value of an
    // otherwise plausible record. Pid 1 is refused along with 0 and negative pids, and a note or
    // tag of the wrong type spoils the whole record instead of being dropped.
    for (const char* bad : {"", "{", "[]", "null", R"({"pid":4242})",
                            R"({"pid":"4242","startTime":1,"role":"node","program":"/x"})",
                            R"({"pid":-1,"startTime":1,"role":"node","program":"/x"})",
                            R"({"pid":0,"startTime":1,"role":"node","program":"/x"})",
                            R"({"pid":1,"startTime":1,"role":"node","program":"/x"})",
                            R"({"pid":4242,"startTime":-3,"role":"node","program":"/x"})",
                            R"({"pid":4242,"startTime":1,"role":"node","program":""})",
                            R"({"pid":4242,"startTime":1,"role":7,"program":"/x"})",
                            R"({"pid":4242,"startTime":1,"role":"node","program":"/x","note":5})",
                            R"({"pid":4242,"startTime":1,"role":"node","program":"/x","tag":[]})"})
        EXPECT_FALSE(parse_record(bad)) << bad;
}

TEST(LeftoverRecord, AdoptableOnlyWhenItRunsTheRolesOwnProgramWithItsMarker) {
    auto stat = [](char state, std::uint64_t start) { return ProcessStat{.state = state, .start_time = start}; };
    // Environment entries end in NUL, as in /proc/<pid>/environ. The terminator is part of what
    // must match: "pool:1f2e0" begins with the right tag, yet it belongs to another start.
    const std::string marker = std::string("OVREL_ROLE_TAG=pool:1f2e") + '\0';
    const std::string env = std::string("HOME=/home/u") + '\0' + marker;
    const LeftoverRecord pool{4242, 500, "pool", "/usr/bin/sleep", "", "pool:1f2e"};
    // The last value decides about records without a tag: with true, as here, such a record is
    // refused, while the miner's false lets an older one through on program and start time.
    const RoleProgram engine{"/usr/bin/sleep", {}, true};
    const ObservedProcess same{stat('S', 500), "/usr/bin/sleep", {"sleep", "60"}, env};

    // The record's program differs from the daemon's on purpose. The node is still adopted when
    // the seen executable is the expected one, and refused when it only agrees with the record, so
    // the expectation decides and not the file on disk.
    const LeftoverRecord node{4343, 700, "node", "/usr/bin/sleep", "local", "node:77"};
    const RoleProgram daemon{"/res/bin/ovreld", "--appdir=/data/node", false};
    const std::string node_env = std::string("OVREL_ROLE_TAG=node:77") + '\0';
    // Only the arguments vary between these cases; start time, executable and marker fit
    // throughout, which leaves the data folder option as the one thing that can refuse the node.
    auto daemon_with = [&](std::vector<std::string> argv) {
        return ObservedProcess{stat('S', 700), "/res/bin/ovreld", std::move(argv), node_env};
    };
    const LeftoverRecord older_miner{4444, 900, "miner", "/res/bin/ovrelminer", ""};  // no marker yet
    const RoleProgram miner{"/res/bin/ovrelminer", {}, false};
    const LeftoverRecord older_pool{4242, 500, "pool", "/usr/bin/sleep", ""};

    // The record and the expected program are held by reference, so they must be named locals that
    // outlive the table; the observed process is a copy and can be written in place.
    struct Case {
        const char* what;
        const LeftoverRecord& record;
        std::string role;
        ObservedProcess seen;
        const RoleProgram& expected;
        bool adopt;
    };
    // Most refusals change one thing in an accepted case: the reused pid, for example, has start
    // time 501 where the record says 500. The zombie has the right start time but no executable,
    // arguments or environment, and its state alone must rule it out.
    const Case cases[] = {
        {"the same process with its marker", pool, "pool", same, engine, true},
        {"a foreign process of the same user: no marker", pool, "pool",
         ObservedProcess{stat('S', 500), "/usr/bin/sleep", {"sleep", "60"}, "HOME=/home/u"}, engine, false},
        {"the marker of another start", pool, "pool",
         ObservedProcess{stat('S', 500), "/usr/bin/sleep", {"sleep"}, "OVREL_ROLE_TAG=pool:1f2e0"}, engine, false},
        {"gone", pool, "pool", ObservedProcess{std::nullopt, "", {}, ""}, engine, false},
        {"a zombie", pool, "pool", ObservedProcess{stat('Z', 500), "", {}, ""}, engine, false},
        {"the pid reused later", pool, "pool", ObservedProcess{stat('S', 501), "/usr/bin/sleep", {"sleep"}, env}, engine, false},
        {"another program", pool, "pool", ObservedProcess{stat('S', 500), "/usr/bin/other", {"other"}, env}, engine, false},
        {"filed under another role", pool, "node", same, engine, false},
        {"an engine record of an older run has no marker to show", older_pool, "pool", same, engine, false},
        {"the node on its own data folder", node, "node", daemon_with({"ovreld", "--appdir=/data/node", "--utxoindex"}),
         daemon, true},
        {"the node on another data folder", node, "node", daemon_with({"ovreld", "--appdir=/elsewhere/node"}), daemon,
         false},
        {"the node with no data folder", node, "node", daemon_with({"ovreld"}), daemon, false},
        {"what the record claims is not what the app installs", node, "node",
         ObservedProcess{stat('S', 700), "/usr/bin/sleep", {"sleep", "--appdir=/data/node"}, node_env}, daemon, false},
        {"an installed program of an older run, without a marker", older_miner, "miner",
         ObservedProcess{stat('S', 900), "/res/bin/ovrelminer", {"ovrelminer"}, ""}, miner, true},
    };
    for (const auto& c : cases) EXPECT_EQ(adoptable(c.record, c.role, c.seen, c.expected), c.adopt) << c.what;
}

TEST(LeftoverRecord, WrittenWholeReadBackAndRemoved) {
    TempApp t;
    auto path = record_path(t.data, "stratum");
    EXPECT_EQ(path, t.data / "children" / "stratum.json");
    EXPECT_FALSE(read_record(path));
    LeftoverRecord r{777, 12, "stratum", "/x/ovrel-stratum", ""};
    // A false result means the write succeeded, as with an error code.
    ASSERT_FALSE(write_record(path, r));
    auto back = read_record(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pid, 777);
    r.pid = 778;
    ASSERT_FALSE(write_record(path, r)) << "a newer record replaces the old one";
    EXPECT_EQ(read_record(path)->pid, 778);
    std::size_t files = 0;
    // Adds 1 for each regular file in the folder, so a temporary file left by either of the two
    // writes would make the count 2.
    for (auto& e : std::filesystem::directory_iterator(path.parent_path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u) << "no temporary file is left beside it";
    remove_record(path);
    EXPECT_FALSE(std::filesystem::exists(path));
    remove_record(path);  // twice is fine
}
