// Starting, stopping and watching the node daemon, against fake daemons in a throwaway resource
// folder and a what-is-my-IP service on 127.0.0.1.
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "node/commands.h"
#include "node_fakes.h"
#include "support.h"

using namespace ovrel;
using namespace ovrel::testing;

namespace {

// A daemon that writes its arguments, one per line, next to the logs and stays up until killed
// (exec: the kill signal reaches the sleeping process itself).
std::string recording_daemon(const std::filesystem::path& args_file) {
    // The arguments go in first and the "start <pid>" line closes the record, so a reader that
    // finds that line knows the list above it is complete. Appending with >> keeps the records of
    // earlier starts. The path sits in single quotes inside the script, so it must not contain one
    // itself.
    return "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + args_file.string() + "'\nprintf 'start %s\\n' \"$$\" >> '" +
           args_file.string() + "'\nexec sleep 60\n";
}

struct Node {
    TempApp t;
    Procs procs;
    InlineWorker worker;
    Settings settings;
    Env env{t.app, procs, worker, settings};
    IpService ip{" 203.0.113.7 \n"};
    std::filesystem::path args_file = t.base / "daemon-args";

    // The URL is set after env was built and still counts, because env sees the fixture's own
    // settings. Tests rely on the same thing when they point public_ip_url somewhere else before a
    // start.
    Node() {
        settings.public_ip_url = ip.url;
        t.install("ovreld", recording_daemon(args_file));
    }
    // Takes the daemon slot, not a process id, and runs while procs still exists. Without it the
    // fake daemon would sleep on for up to a minute after its test.
    ~Node() { kill(procs.node); }

    // Nothing is waited for here: a command that answered later would fail the check on c.called.
    // That suits the inline worker only, which is why the threaded tests use Captured directly.
    Answer call(void (*cmd)(Env&, Reply)) {
        Captured c;
        cmd(env, c.reply());
        EXPECT_TRUE(c.called);
        return c.answer;
    }
    Answer start(void (*cmd)(Env&, bool, Reply), bool archival) {
        Captured c;
        cmd(env, archival, c.reply());
        EXPECT_TRUE(c.called);
        return c.answer;
    }
    json status() { return call(node_status).value; }
    // The arguments of every start so far, one list per start.
    std::vector<std::vector<std::string>> starts() {
        // One list is always open at the end. Arguments go into it and a "start " line opens the
        // next, so the last list is either empty or a record still being written, and it is
        // dropped. For the lines "--a", "start 12", "--b" the lists are {--a} and {--b}, and only
        // {--a} is returned.
        std::vector<std::vector<std::string>> out(1);
        for (auto& l : lines_of(slurp(args_file))) {
            if (l.rfind("start ", 0) == 0)
                out.emplace_back();
            else
                out.back().push_back(l);
        }
        out.pop_back();
        return out;
    }
    // The slot's mutex guards child, so the pid is read under it. An empty slot gives -1.
    pid_t node_pid() {
        std::lock_guard lock(procs.node.m);
        return procs.node.child ? procs.node.child->pid() : -1;
    }
};

// The arguments shared by every mode come first and the mode's own follow. The lists are compared
// whole, so order counts as much as content.
std::vector<std::string> expected(const TempApp& t, const char* folder, std::vector<std::string> rest) {
    std::vector<std::string> v{"--appdir=" + (t.data / folder).string(), "--utxoindex", "--rpclisten=127.0.0.1:22110"};
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
}

}  // namespace

TEST(Supervisor, EachModeStartsWithItsCommandLineAndReportsItsMode) {
    struct Case {
        void (*cmd)(Env&, bool, Reply);
        bool archival;
        const char* mode;
        const char* folder;
        std::vector<std::string> rest;
    };
    // For a local node, archival adds only the flag: mode and folder stay the same. For a public
    // node it also changes the reported mode and moves the data to a folder of its own, so pruned
    // and archival data never share one.
    for (const auto& c : std::vector<Case>{
             {start_node, false, "local", "node", {}},
             {start_node, true, "local", "node", {"--archival"}},
             {start_network_node, false, "public-pruned", "node", {"--listen=0.0.0.0:22111", "--externalip=203.0.113.7"}},
             {start_network_node, true, "public-archival", "node-archival",
              {"--listen=0.0.0.0:22111", "--externalip=203.0.113.7", "--archival"}},
         }) {
        // Each case needs a fresh fixture, because a second start in an occupied slot would only
        // answer "running".
        Node n;
        auto a = n.start(c.cmd, c.archival);
        ASSERT_TRUE(a.ok) << a.error;
        EXPECT_EQ(a.value, "started");
        // "started" means the process was spawned, not that the script has got as far as writing
        // its record, hence the wait.
        ASSERT_TRUE(eventually([&] { return n.starts().size() == 1; }));
        EXPECT_EQ(n.starts()[0], expected(n.t, c.folder, c.rest)) << c.mode;
        // The fake daemon never creates its --appdir, so a folder found here was made by the start
        // command.
        EXPECT_TRUE(std::filesystem::is_directory(n.t.data / c.folder));
        auto s = n.status();
        EXPECT_EQ(s["mode"], c.mode);
        EXPECT_EQ(s["running"], true);
    }
}

TEST(Supervisor, PublicStartLeavesOutAnAddressThatIsNotIpv4) {
    // An IPv6 address, an empty body, and a good address under status 503: the status has to be
    // right as well as the text. The start still succeeds each time and just leaves out
    // --externalip.
    for (auto [body, status] : {std::pair{std::string("2001:db8::7\n"), 200}, {std::string(""), 200},
                                {std::string("203.0.113.7"), 503}}) {
        Node n;
        IpService other(body, status);
        n.settings.public_ip_url = other.url;
        ASSERT_EQ(n.start(start_network_node, false).value, "started");
        ASSERT_TRUE(eventually([&] { return n.starts().size() == 1; }));
        EXPECT_EQ(n.starts()[0], expected(n.t, "node", {"--listen=0.0.0.0:22111"})) << body << " " << status;
        // A useless answer is not asked for again.
        EXPECT_EQ(other.requests(), 1);
    }
    Node unreachable;
    // A probe that gets no connection counts like a bad answer: the start goes ahead and still
    // listens, without announcing an address.
    unreachable.settings.public_ip_url = "http://127.0.0.1:9/";
    EXPECT_EQ(unreachable.start(start_network_node, true).value, "started");
    ASSERT_TRUE(eventually([&] { return unreachable.starts().size() == 1; }));
    EXPECT_EQ(unreachable.starts()[0], expected(unreachable.t, "node-archival", {"--listen=0.0.0.0:22111", "--archival"}));
}

TEST(Supervisor, OccupiedSlotAnswersRunningAndKeepsTheMode) {
    Node n;
    ASSERT_EQ(n.start(start_node, false).value, "started");
    // The request is turned away whatever mode it asks for, and "running" is an ordinary answer,
    // not an error.
    EXPECT_EQ(n.start(start_network_node, true).value, "running");
    EXPECT_EQ(n.start(start_network_node, false).value, "running");
    EXPECT_EQ(n.start(start_node, false).value, "running");
    EXPECT_EQ(n.status()["mode"], "local");
    EXPECT_EQ(n.ip.requests(), 0) << "no address probe for a start that cannot happen";
    EXPECT_TRUE(eventually([&] { return n.starts().size() == 1; }));

    // The same rule the other way round: a local start is content with a public node and does not
    // replace it.
    Node pub;
    ASSERT_EQ(pub.start(start_network_node, false).value, "started");
    EXPECT_EQ(pub.start(start_node, false).value, "running") << "mining uses the public node";
    EXPECT_EQ(pub.status()["mode"], "public-pruned");
}

TEST(Supervisor, DeadDaemonIsFreedByTheNextStatusCall) {
    Node n;
    // This daemon exits at once with a nonzero status, which makes it a process that ended without
    // being stopped.
    n.t.install("ovreld", "#!/bin/sh\necho bye\nexit 3\n");
    ASSERT_EQ(n.start(start_node, false).value, "started");
    pid_t pid = n.node_pid();
    // A zombie has ended but its exit status is uncollected, so its pid still exists. Waiting for
    // that state makes sure the next start meets a dead daemon in a slot that is still taken.
    ASSERT_TRUE(eventually([&] { return zombie(pid); }));
    EXPECT_EQ(n.start(start_network_node, false).value, "running") << "nobody has looked yet";

    // This call does the work: it notices the exit, collects the status and empties the slot. A
    // start does not look for itself, as the "running" just above shows.
    auto s = n.status();
    EXPECT_EQ(s["running"], false);
    EXPECT_EQ(s["synced"], false);
    EXPECT_EQ(s["mode"], "local") << "a daemon that ended by itself leaves its mode";
    EXPECT_TRUE(gone(pid)) << "its exit status was collected";
    EXPECT_FALSE(n.procs.node.occupied());
    // Asking again with the slot already empty must work too.
    EXPECT_EQ(n.status()["running"], false);

    // The freed slot takes a new daemon, and the mode left behind gives way to the new one.
    n.t.install("ovreld", recording_daemon(n.args_file));
    EXPECT_EQ(n.start(start_network_node, false).value, "started");
    EXPECT_EQ(n.status()["mode"], "public-pruned");
}

TEST(Supervisor, StopKillsAndForgetsModeAndStartTime) {
    Node n;
    EXPECT_EQ(n.call(stop_node).value, "stopped") << "nothing running is no error";
    EXPECT_EQ(n.status(), (json{{"detail", ""}, {"mode", ""}, {"running", false}, {"synced", false}, {"uptimeSecs", 0}}));

    ASSERT_EQ(n.start(start_network_node, true).value, "started");
    pid_t pid = n.node_pid();
    // Moving the start time back avoids a real wait. Uptime is in whole seconds, so 3725 holds as
    // long as less than a second passes before the status call.
    n.procs.node_started.set(Clock::now() - std::chrono::seconds(3725));
    EXPECT_EQ(n.status()["uptimeSecs"], 3725);

    EXPECT_EQ(n.call(stop_node).value, "stopped");
    EXPECT_FALSE(n.procs.node.occupied());
    // Here the mode must go, unlike after a daemon that ended by itself: an empty mode tells a
    // deliberate stop from an exit.
    EXPECT_EQ(n.procs.node_mode.get(), "");
    EXPECT_FALSE(n.procs.node_started.get().has_value());
    EXPECT_EQ(n.status(), (json{{"detail", ""}, {"mode", ""}, {"running", false}, {"synced", false}, {"uptimeSecs", 0}}));
    // The answer to a stop may come before the process has been reaped, so its disappearance is
    // waited for.
    EXPECT_TRUE(eventually([&] { return gone(pid); })) << "killed and reaped";
}

TEST(Supervisor, StatusAnswersExactlyFiveMembersInOrder) {
    Node n;
    ASSERT_EQ(n.start(start_node, false).value, "started");
    auto s = n.status();
    // Sixty characters reach just into the name uptimeSecs. The text before it is fixed, while the
    // number after it depends on how long the test took.
    EXPECT_EQ(s.dump().substr(0, 60), R"({"detail":"","mode":"local","running":true,"synced":false,"u)");
    EXPECT_EQ(s.size(), 5u);
    // The type is checked apart from the value: a negative or fractional uptime would fail here.
    EXPECT_TRUE(s["uptimeSecs"].is_number_unsigned());
}

TEST(Supervisor, FailedStartsLeaveEverythingAsItWas) {
    Node n;
    // With the program gone the spawn itself fails, and the system's own error text has to reach
    // the caller.
    std::filesystem::remove(n.t.resources / "bin" / "ovreld");
    n.procs.node_mode.set("public-pruned");  // left from a daemon that ended by itself
    // The public start gets through its probe before it fails, so this also shows that a finished
    // probe leaves no mode or start time behind when the spawn fails.
    for (auto cmd : {start_node, start_network_node}) {
        auto a = n.start(cmd, false);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.error, "No such file or directory (os error 2)");
        EXPECT_FALSE(n.procs.node.occupied());
        EXPECT_EQ(n.procs.node_mode.get(), "public-pruned");
        EXPECT_FALSE(n.procs.node_started.get().has_value());
    }

    // Both folders are missing and the error names the data folder, which fixes which of the two
    // is reported first.
    App lost(Error{"no data folder"}, Error{"no resource folder"});
    Procs procs;
    InlineWorker worker;
    Env env{lost, procs, worker, n.settings};
    for (auto cmd : {start_node, start_network_node}) {
        Captured c;
        cmd(env, false, c.reply());
        EXPECT_EQ(c.answer.error, "no data folder");
    }
    // With a usable data folder the start gets further, and the missing resource folder becomes
    // the reported error.
    App no_resources(n.t.data, Error{"no resource folder"});
    Env env2{no_resources, procs, worker, n.settings};
    Captured c;
    start_node(env2, false, c.reply());
    EXPECT_EQ(c.answer.error, "no resource folder");
    EXPECT_FALSE(procs.node.occupied());
}

// Public starts with their address probe on a real worker thread, answered by a local service.
struct Threaded {
    // The tests unpack this struct by position with a structured binding, so a member added,
    // removed or moved here has to be matched in each of them. No daemon is installed: each test
    // puts in the script it needs.
    TempApp t;
    Procs procs;
    ThreadWorker worker;
    Settings settings;
    IpService ip;
    Env env{t.app, procs, worker, settings};

    Threaded() { settings.public_ip_url = ip.url; }
    ~Threaded() { kill(procs.node); }
};

TEST(Supervisor, TwoQuickPublicStartsSpawnOneDaemon) {
    Threaded th;
    auto& [t, procs, worker, settings, ip, env] = th;
    auto args_file = t.base / "daemon-args";
    t.install("ovreld", recording_daemon(args_file));

    std::vector<std::string> answers;
    auto collect = [&](Answer a) { answers.push_back(a.value.get<std::string>()); };
    // The replies come only when the worker is drained on this thread, so both calls return with
    // nothing answered.
    start_network_node(env, false, collect);
    start_network_node(env, true, collect);
    EXPECT_TRUE(answers.empty()) << "both wait for their probes";
    // Two quick clicks on "Start node": the second waits behind the first one's probe.
    worker.drain(1);
    // Sorted, because this test fixes only that one start wins and the other is told "running",
    // not the order of the replies.
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<std::string>{"running", "started"}));
    EXPECT_TRUE(procs.node.occupied());
    auto daemons = [&] {
        auto lines = lines_of(slurp(args_file));
        return std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("start ", 0) == 0; });
    };
    EXPECT_TRUE(eventually([&] { return daemons() >= 1; }));
    EXPECT_EQ(daemons(), 1) << "whichever probe came back first started the one daemon";
    kill(procs.node);
}

TEST(Supervisor, ProbeWaitsOffTheMainThread) {
    Threaded th;
    auto& [t, procs, worker, settings, ip, env] = th;
    // The service takes the request but holds back its answer until release(), which keeps the
    // probe open for as long as the test needs.
    ip.hold();
    t.install("ovreld", "#!/bin/sh\nexec sleep 60\n");

    Captured started, status;
    start_network_node(env, false, started.reply());
    // Without this wait the status call could run before the probe had even reached the service,
    // and would prove nothing.
    ASSERT_TRUE(eventually([&] { return ip.requests() == 1; }));
    node_status(env, status.reply());
    EXPECT_TRUE(status.called) << "status answers while the probe waits";
    EXPECT_EQ(status.answer.value["running"], false);
    EXPECT_FALSE(started.called);
    ip.release();
    // The probe's result is handled here, on the test's thread, and only then does the start
    // answer.
    worker.drain(1);
    EXPECT_EQ(started.answer.value, "started");
    kill(procs.node);
}

TEST(Supervisor, StopWhileTheProbeWaitsCancelsTheStart) {
    Threaded th;
    auto& [t, procs, worker, settings, ip, env] = th;
    ip.hold();
    t.install("ovreld", "#!/bin/sh\nexec sleep 60\n");

    Captured started, stopped;
    start_network_node(env, false, started.reply());
    ASSERT_TRUE(eventually([&] { return ip.requests() == 1; }));
    // The slot is still empty, so there is no process to kill. The stop answers straight away and
    // marks the waiting start as cancelled.
    stop_node(env, stopped.reply());
    EXPECT_EQ(stopped.answer.value, "stopped");
    // The probe itself is not broken off. Its answer still comes in, and the cancelled start uses
    // that moment to report its error instead of spawning.
    ip.release();
    worker.drain(1);
    EXPECT_FALSE(started.answer.ok);
    EXPECT_EQ(started.answer.error, "The node was stopped before it started.");
    EXPECT_FALSE(procs.node.occupied());
    EXPECT_EQ(procs.node_mode.get(), "");

    // The next start is not affected by the earlier stop.
    Captured again;
    start_network_node(env, false, again.reply());
    worker.drain(1);
    EXPECT_EQ(again.answer.value, "started");
    kill(procs.node);
}

TEST(Supervisor, EachStartEmptiesTheLog) {
    Node n;
    // The folder has to be made by hand, since opening a file for writing does not create its
    // parent.
    std::filesystem::create_directories(n.t.data / "logs");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // start. Had this line survived, the status would read as synced.
    std::ofstream(n.t.log("node")) << "The node is synced\n";
    ASSERT_EQ(n.start(start_node, false).value, "started");
    auto s = n.status();
    EXPECT_EQ(s["synced"], false) << "markers of an earlier run are gone";
    EXPECT_EQ(s["detail"], "");
}

// The status reader over the log a running daemon leaves: the last 9000 bytes, newest line first.
TEST(Status, ReadsTheEndOfTheRunningDaemonsLog) {
    Node n;
    n.t.install("ovreld", "#!/bin/sh\nexec sleep 60\n");
    ASSERT_EQ(n.start(start_node, false).value, "started");
    // Each call replaces the whole log. The installed daemon prints nothing, so the file holds
    // exactly these bytes.
    auto write_log = [&](const std::string& text) { std::ofstream(n.t.log("node"), std::ios::binary) << text; };
    auto sync = [&] {
        auto s = n.status();
        return std::pair{s["synced"].get<bool>(), s["detail"].get<std::string>()};
    };
    using P = std::pair<bool, std::string>;

    EXPECT_EQ(sync(), (P{false, ""})) << "just started, empty log";

    // Three known lines, and the last one decides: an earlier "synced" no longer counts once the
    // node is resolving again.
    write_log("UTXO set chunks 1\nThe node is synced\nResolving virtual\n");
    EXPECT_EQ(sync(), (P{false, "resolving virtual"}));

    const std::string filler(9000 - 1, 'x');
    // 8999 filler bytes and a newline fill the 9000-byte window exactly, leaving the marker line
    // wholly in front of it.
    write_log("The node is synced\n" + filler + "\n");
    EXPECT_EQ(sync(), (P{false, ""})) << "a marker just outside the window is not seen";
    // One filler byte fewer, so the window gains only the newline that ends the marker line.
    write_log("The node is synced\n" + filler.substr(1) + "\n");
    EXPECT_EQ(sync(), (P{false, ""})) << "the window starts at the marker line's last byte";
    // The first line has 16 bytes and the rest 8987, 9003 together. The window therefore starts at
    // byte 3, drops "ab " and still finds "headers (61)".
    write_log("ab headers (61)\n" + std::string(9003 - 17, 'x') + "\n");
    EXPECT_EQ(sync(), (P{false, "61% headers"})) << "the cut-off first line is read like the others";

    // The window starts on the second byte of a two-byte character: that byte is skipped and
    // the rest is read.
    std::string before = std::string(20000 - 9000 - 1, 'z') + "\xC3\xA9";
    // The first part is 10999 + 2 = 11001 bytes, with the character's second byte at offset 11000,
    // where the window begins. The rest is 1 + 8982 + 16 = 8999 bytes, the 16 being "Accepted
    // block" with a newline on either side.
    write_log(before + "\n" + std::string(8999 - 1 - 16, 'y') + "\nAccepted block\n");
    // Guards the arithmetic above: with another size the window would not cut the character in
    // half.
    ASSERT_EQ(std::filesystem::file_size(n.t.log("node")), 20000u);
    EXPECT_EQ(sync(), (P{true, ""}));

    // The byte FF never occurs in UTF-8. Only a character cut at the window's start is forgiven;
    // here the marker is lost with the rest.
    write_log("Accepted block\n\xFF\n");
    EXPECT_EQ(sync(), (P{false, ""})) << "a window with bad bytes elsewhere reads as empty";

    n.call(stop_node);
    write_log("The node is synced\n");
    EXPECT_EQ(sync(), (P{false, ""})) << "a stopped node reports nothing from its log";
}

// The fake daemon of the desktop tests, run through its whole sync.
TEST(Status, FollowsTheFakeDaemonToSynced) {
    ::setenv("FAKE_OVRELD_INTERVAL_MS", "20", 1);
    Node n;
    auto fake = slurp(std::filesystem::path(OVREL_FIXTURES) / "fake-ovreld");
    ASSERT_FALSE(fake.empty());
    n.t.install("ovreld", fake);
    ASSERT_EQ(n.start(start_network_node, false).value, "started");
    // Collects the details met while polling. A stage shorter than the polling step can be missed,
    // so the check below does not ask for the full sequence.
    std::set<std::string> seen;
    ASSERT_TRUE(eventually([&] {
        auto s = n.status();
        seen.insert(s["detail"].get<std::string>());
        return s["synced"] == true;
    }));
    EXPECT_TRUE(seen.count("") || seen.count("validating proof")) << "it passed through its stages";
    auto log = slurp(n.t.log("node"));
    // The fake prints its arguments as its first line, so this shows both the command line and
    // that the daemon's output ends up in the node log.
    EXPECT_EQ(lines_of(log).at(0), "fake-ovreld args: [\"--appdir=" + (n.t.data / "node").string() +
                                        "\",\"--utxoindex\",\"--rpclisten=127.0.0.1:22110\","
                                        "\"--listen=0.0.0.0:22111\",\"--externalip=203.0.113.7\"]");
    EXPECT_EQ(n.status()["running"], true) << "it stays up after its last line";
}

// A start that arrives while a public start waits for its address probe waits behind it; it
// must not slip in and start a daemon in another mode.
TEST(Supervisor, StartsWaitBehindAPublicStartsProbe) {
    Threaded th;
    auto& [t, procs, worker, settings, ip, env] = th;
    auto args_file = t.base / "daemon-args";
    t.install("ovreld", recording_daemon(args_file));
    ip.hold();

    std::vector<std::string> answers;
    // Labels each answer with its caller, so the order of the replies can be checked too. The
    // inner parentheses matter: who + ": " would try to add two character pointers.
    auto collect = [&](const char* who) {
        return [&answers, who](Answer a) { answers.push_back(who + (": " + (a.ok ? a.value.get<std::string>() : a.error))); };
    };
    start_network_node(env, false, collect("public"));
    ASSERT_TRUE(eventually([&] { return ip.requests() == 1; }));
    // A local start needs no address and could run at once, but it has to queue all the same.
    start_node(env, false, collect("local"));
    start_network_node(env, true, collect("archival"));
    EXPECT_TRUE(answers.empty()) << "both wait behind the first start";
    EXPECT_FALSE(std::filesystem::exists(args_file)) << "no daemon yet";

    ip.release();
    worker.drain(1);
    // One drained probe settles all three, in the order they were made. The waiting ones then meet
    // an occupied slot like any late start.
    EXPECT_EQ(answers, (std::vector<std::string>{"public: started", "local: running", "archival: running"}));
    EXPECT_EQ(procs.node_mode.get(), "public-pruned");
    auto daemons = [&] {
        auto lines = lines_of(slurp(args_file));
        return std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("start ", 0) == 0; });
    };
    ASSERT_TRUE(eventually([&] { return daemons() >= 1; }));
    EXPECT_EQ(daemons(), 1);
    auto lines = lines_of(slurp(args_file));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "--listen=0.0.0.0:22111"), lines.end()) << "the one that runs listens";
    // The archival start was answered without sending a probe of its own.
    EXPECT_EQ(ip.requests(), 1);
}

TEST(Supervisor, StopCancelsTheStartsWaitingBehindAProbe) {
    Threaded th;
    auto& [t, procs, worker, settings, ip, env] = th;
    t.install("ovreld", "#!/bin/sh\nexec sleep 60\n");
    ip.hold();

    Captured pub, local, stopped;
    start_network_node(env, false, pub.reply());
    ASSERT_TRUE(eventually([&] { return ip.requests() == 1; }));
    // This start has sent no probe and only waits in the queue, so the stop has to reach it there.
    start_node(env, false, local.reply());
    stop_node(env, stopped.reply());
    EXPECT_EQ(stopped.answer.value, "stopped");
    ip.release();
    worker.drain(1);
    for (auto* c : {&pub, &local}) {
        EXPECT_TRUE(c->called);
        EXPECT_EQ(c->answer.error, "The node was stopped before it started.");
    }
    EXPECT_FALSE(procs.node.occupied());

    Captured again;
    start_node(env, false, again.reply());
    EXPECT_EQ(again.answer.value, "started") << "a start after it all is not held up";
}

// The window's clean-up while a probe is out: the probe's answer must not start a daemon that
// nothing would ever stop.
TEST(Supervisor, NothingStartsAfterTheWindowsCleanUp) {
    Threaded th;
    auto& [t, procs, worker, settings, ip, env] = th;
    auto args_file = t.base / "daemon-args";
    t.install("ovreld", recording_daemon(args_file));
    ip.hold();

    Captured pub, local;
    start_network_node(env, false, pub.reply());
    ASSERT_TRUE(eventually([&] { return ip.requests() == 1; }));
    // Unlike stop_node, this closes the supervisor for good: starts already waiting fail, and so
    // do those that come later.
    kill_all(procs);
    start_node(env, false, local.reply());
    ip.release();
    worker.drain(1);
    EXPECT_FALSE(pub.answer.ok);
    EXPECT_FALSE(local.answer.ok);
    EXPECT_FALSE(procs.node.occupied());
    EXPECT_FALSE(std::filesystem::exists(args_file)) << "no daemon was ever started";

    // With no probe out any more, the refusal still stands. After a plain stop the next start
    // would have gone through.
    Captured late;
    start_node(env, false, late.reply());
    EXPECT_EQ(late.answer.error, "The application is closing.");
    EXPECT_FALSE(std::filesystem::exists(args_file));
}
