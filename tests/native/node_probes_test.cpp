// The host probes: peers through the control tool, free disk space, the LAN and public
// addresses, and the bounded runner behind the first two.
#include <ifaddrs.h>
#include <signal.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "node/commands.h"
#include "node/host_probes.h"
#include "procs/run_tool.h"
#include "node_fakes.h"
#include "support.h"

using namespace ovrel;
using namespace ovrel::testing;
using std::chrono::milliseconds;

namespace {

// A complete set of what a command needs. The env member comes last because it is built from the
// members above it, which are initialised in the order they are declared.
struct Probes {
    TempApp t;
    Procs procs;
    InlineWorker worker;
    Settings settings;
    // Env refers to these objects and does not copy them, which is why a test can change
    // settings.public_ip_url after the set is built and the command sees the new value.
    Env env{t.app, procs, worker, settings};

    // For commands whose reply comes before they return, as it does with the inline worker. A
    // command that replied later would fail the check on c.called.
    Answer call(void (*cmd)(Env&, Reply)) {
        Captured c;
        cmd(env, c.reply());
        EXPECT_TRUE(c.called);
        return c.answer;
    }
};

// Adds the interpreter line, installs the program and returns its path. Installing under a name
// already used puts the new script in place of the old one.
std::string script(const TempApp& t, const std::string& name, const std::string& body) {
    return t.install(name, "#!/bin/sh\n" + body).string();
}

// The script may not have written its file yet, so reading is repeated for about ten seconds. On
// failure the result is not a positive number, which is why callers assert that it is above 0
// before they use it.
pid_t read_pid(const std::filesystem::path& p) {
    pid_t pid = -1;
    eventually([&] {
        std::ifstream in(p);
        return static_cast<bool>(in >> pid);
    });
    return pid;
}

}  // namespace

TEST(RunTool, CapturesStandardOutputOnly) {
    TempApp t;
    // The tool shows each rule in one run. If "a b" were split, $1 and $2 would be "a" and "b" and
    // the output "out a b". If stdin held a line, the read would succeed and print a second one.
    auto tool = script(t, "tool", "echo \"out $1 $2\"\necho noise >&2\nread x && echo \"stdin gave $x\"\nexit 4\n");
    EXPECT_EQ(run_to_completion(tool, {"a b", "c"}, milliseconds(5000)), std::optional<std::string>("out a b c\n"))
        << "arguments stay whole, stderr and the exit status are ignored, stdin is empty";
    // A name without a slash is looked up in PATH.
    EXPECT_EQ(run_to_completion("sh", {"-c", "printf %s found-in-path"}, milliseconds(5000)),
              std::optional<std::string>("found-in-path"));
    // A tool that cannot be started gives nullopt, which differs from a tool that ran and printed
    // nothing.
    EXPECT_EQ(run_to_completion((t.resources / "bin" / "missing").string(), {}, milliseconds(5000)), std::nullopt);
}

TEST(RunTool, ToolOutOfTimeIsKilledWithWhatItStartedAndReaped) {
    TempApp t;
    auto pids = t.base / "pids";
    auto self = t.base / "self";
    // The script notes its own process id and that of a background sleep, then waits, so both are
    // alive when the limit is reached.
    auto tool = script(t, "hang",
                       "echo $$ > '" + self.string() + "'\necho partial\nsleep 60 &\necho $! > '" + pids.string() +
                           "'\nwait\n");
    // The "partial" line printed before the limit is thrown away and not returned as half an
    // answer.
    EXPECT_EQ(run_to_completion(tool, {}, milliseconds(300)), std::nullopt) << "a late tool gives the fallback";
    pid_t tool_pid = read_pid(self);
    ASSERT_GT(tool_pid, 0);
    // A zombie still has its /proc entry, so gone() is true only after the exit status has been
    // collected.
    EXPECT_TRUE(gone(tool_pid)) << "killed and reaped before the answer: no zombie left";
    pid_t grandchild = read_pid(pids);
    ASSERT_GT(grandchild, 0);
    // The grandchild is not a child of the runner, so another process has to reap it. That can
    // take a moment, hence the wait here and none for the tool itself.
    EXPECT_TRUE(eventually([&] { return gone(grandchild); })) << "its own child went down with it";
}

// The background sleep inherits the tool's standard output, so the pipe does not reach its end
// while the sleep lives. The runner therefore has to notice that the tool itself has exited.
TEST(RunTool, ToolThatEndsWhileItsChildHoldsThePipeAnswersAtOnce) {
    TempApp t;
    auto pids = t.base / "pids";
    auto tool = script(t, "leaver", "sleep 60 &\necho $! > '" + pids.string() + "'\necho done\n");
    // Well within the limit: the answer does not wait for the leftover child.
    EXPECT_EQ(run_to_completion(tool, {}, milliseconds(60000)), std::optional<std::string>("done\n"));
    pid_t leftover = read_pid(pids);
    // Must stop the test before the kill below: with -1, kill() signals every process the user may
    // signal, and with 0 the whole process group.
    ASSERT_GT(leftover, 0);
    ::kill(leftover, SIGKILL);
}

TEST(Peers, CountsThePeersTheFakeControlToolPrints) {
    Probes p;
    auto fake = slurp(std::filesystem::path(OVREL_FIXTURES) / "fake-ovrelctl");
    p.t.install("ovrelctl", fake);
    for (const char* n : {"0", "1", "7"}) {
        ::setenv("FAKE_OVRELCTL_PEERS", n, 1);
        // The fake tool inherits the variable set just above, so the same installed file answers
        // 0, 1 and 7 in turn.
        auto a = p.call(node_peers);
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(a.value, std::stoi(n));
        EXPECT_TRUE(a.value.is_number_unsigned());
    }
    ::unsetenv("FAKE_OVRELCTL_PEERS");
}

TEST(Peers, ZeroWhenTheToolIsMissingSilentOrBroken) {
    Probes p;
    EXPECT_EQ(p.call(node_peers).value, 0) << "no control tool installed";
    script(p.t, "ovrelctl", "echo '\"address\" \"address\"' >&2\n");
    EXPECT_EQ(p.call(node_peers).value, 0) << "peers on stderr do not count";
    // The script prints its three keys only if its arguments are exactly these, so a change to the
    // command line turns the answer from 3 into 0.
    script(p.t, "ovrelctl", "[ \"$*\" = '-s 127.0.0.1:22110 GetConnectedPeerInfo' ] && echo '\"address\" x \"address\" \"address\"'\nexit 1\n");
    EXPECT_EQ(p.call(node_peers).value, 3) << "the exit status is not looked at";

    // An App without a resource folder cannot tell where the tool is. The command still answers 0
    // and not an error.
    App lost(p.t.data, Error{"no resource folder"});
    Env env{lost, p.procs, p.worker, p.settings};
    Captured c;
    node_peers(env, c.reply());
    EXPECT_EQ(c.answer.value, 0);
}

TEST(Peers, HungToolGivesZeroAfterTheLimit) {
    TempApp t;
    // The key is printed before the tool hangs, so an answer of 1 would mean that late output was
    // used. With exec the shell becomes the sleep, leaving one process to kill.
    auto tool = script(t, "ovrelctl", "echo '\"address\"'\nexec sleep 60\n");
    EXPECT_EQ(probe_peers(tool, milliseconds(200)), 0u);
}

TEST(DiskFree, AnswersThePositiveFreeSpaceOfTheDataFolder) {
    Probes p;
    auto a = p.call(disk_free_gb);
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(a.value.is_number_float());
    EXPECT_GT(a.value.get<double>(), 0.0);

    // Neither folder is known here, so there is no data folder to measure.
    App lost(Error{"no data folder"}, Error{"no resource folder"});
    Env env{lost, p.procs, p.worker, p.settings};
    Captured c;
    disk_free_gb(env, c.reply());
    EXPECT_GT(c.answer.value.get<double>(), 0.0) << "measured at the current folder instead";
}

TEST(DiskFree, MinusOneWhenDfCannotTell) {
    EXPECT_EQ(probe_disk_free_gb("/no/such/folder/anywhere"), -1.0) << "df prints only its header and an error";
}

TEST(LanIp, AnswersTheSourceAddressOfTheRoute) {
    // Route to one of this host's own addresses: the kernel picks that address as the source.
    ifaddrs* list = nullptr;
    ASSERT_EQ(::getifaddrs(&list), 0);
    std::string own;
    for (auto* i = list; i; i = i->ifa_next) {
        // An interface without an address has a null ifa_addr, which must be checked before its
        // family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
        // The last IPv4 address that does not begin with "127." is kept; any of them would serve.
        if (std::string(text).rfind("127.", 0) != 0) own = text;
    }
    ::freeifaddrs(list);
    // The list is freed before this line because GTEST_SKIP returns from the test.
    if (own.empty()) GTEST_SKIP() << "this host has no address besides loopback";
    EXPECT_EQ(probe_lan_ip(own.c_str()), own);
}

TEST(LanIp, FallsBackToLoopbackWithoutARoute) {
    EXPECT_EQ(probe_lan_ip("255.255.255.255"), "127.0.0.1") << "connect() refuses broadcast without permission";
    EXPECT_EQ(probe_lan_ip("not an address"), "127.0.0.1");
}

TEST(LanIp, CommandAnswersAnIpv4Text) {
    // Only a routing-table look-up: a UDP connect() sends nothing.
    Probes p;
    auto a = p.call(lan_ip);
    ASSERT_TRUE(a.ok);
    EXPECT_TRUE(a.value.is_string());
    in_addr ignored;
    // inet_pton returns 1 for a valid address. The loopback fallback passes as well, so the test
    // does not need a network.
    EXPECT_EQ(::inet_pton(AF_INET, a.value.get<std::string>().c_str(), &ignored), 1) << a.value;
}

TEST(PublicIp, AnswersTheServicesTextTrimmed) {
    Probes p;
    IpService ip(" \t198.51.100.4 \r\n");
    p.settings.public_ip_url = ip.url;
    EXPECT_EQ(p.call(public_ip).value, "198.51.100.4");
    // One command makes one request.
    EXPECT_EQ(ip.requests(), 1);
}

TEST(PublicIp, EmptyOnAnyFailure) {
    struct Case { const char* name; std::string body; int status; };
    // In the first two cases the body is a good address, so only the status can make the answer
    // empty. In the last two the status is 200 and the body alone decides.
    for (const auto& c : std::vector<Case>{{"error status", "198.51.100.4", 404},
                                           {"server error", "198.51.100.4", 500},
                                           {"not text", "198.51.\xFF.4", 200},
                                           {"only whitespace", " \n", 200}}) {
        Probes p;
        IpService ip(c.body, c.status);
        p.settings.public_ip_url = ip.url;
        EXPECT_EQ(p.call(public_ip).value, "") << c.name;
    }
    Probes p;
    p.settings.public_ip_url = "http://127.0.0.1:9/";
    EXPECT_EQ(p.call(public_ip).value, "") << "nothing listening";
    p.settings.public_ip_url = "";
    EXPECT_EQ(p.call(public_ip).value, "") << "no address set";
    // Reading a local file through a URL must give nothing, even where that file exists.
    p.settings.public_ip_url = "file:///etc/hostname";
    EXPECT_EQ(p.call(public_ip).value, "") << "only web addresses are fetched";
}

TEST(PublicIp, ServiceThatNeverAnswersGivesEmptyAtTheLimit) {
    IpService ip;
    // Set before the request, so the connection is accepted but no byte comes back and only the
    // time limit can end the fetch.
    ip.silent();
    EXPECT_EQ(fetch_public_ip(ip.url, milliseconds(300)), "");
}

TEST(PublicIp, OversizedAnswerIsNotAnAddress) {
    // 102400 digits with status 200 are valid text, so it is the size that makes the answer empty.
    IpService ip(std::string(100 * 1024, '1'));
    EXPECT_EQ(fetch_public_ip(ip.url), "");
}

// A slow what-is-my-IP service holds up only its own answer: commands sent after it are answered
// first, and the window's thread never waits for the network.
TEST(PublicIp, SlowServiceDoesNotHoldUpOtherCommands) {
    TempApp t;
    Procs procs;
    // Unlike the inline worker of the other tests, this one lets public_ip return while its
    // request is still open.
    ThreadWorker worker;
    Settings settings;
    IpService ip("203.0.113.9\n");
    ip.hold();
    settings.public_ip_url = ip.url;
    Env env{t.app, procs, worker, settings};
    // A daemon that stays alive until it is stopped, so that start_node and stop_node have a real
    // process to work on.
    t.install("ovreld", "#!/bin/sh\nexec sleep 60\n");

    std::vector<std::string> order;
    auto note = [&](const char* name) { return [&order, name](Answer) { order.push_back(name); }; };
    public_ip(env, note("public_ip"));
    // The request has to be waiting at the service before the other commands are sent, or the test
    // would not show that they overtake it.
    ASSERT_TRUE(eventually([&] { return ip.requests() == 1; }));
    node_status(env, note("node_status"));
    lan_ip(env, note("lan_ip"));
    start_node(env, false, note("start_node"));
    stop_node(env, note("stop_node"));
    // All four have replied without the worker being drained, and public_ip is not among them yet.
    EXPECT_EQ(order, (std::vector<std::string>{"node_status", "lan_ip", "start_node", "stop_node"}));

    ip.release();
    // Waits for the one job still outstanding and lets its reply be delivered, so the name is in
    // the list when it is checked.
    worker.drain(1);
    EXPECT_EQ(order.back(), "public_ip");
}
