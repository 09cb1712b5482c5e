// The devnet process itself: its ready line, a page-signed payment over HTTP settling in a block,
// the coordinator and runner on their ports, a clean end on SIGTERM, and its chain after a restart.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "devnet_support.h"
#include "model_runner.h"

// Starts the built devnet program as a child process, learns its ports from the one line it
// prints, and drives it over HTTP as a page or worker would. Devnet owns the child: its
// constructor returns once the ready line arrives or the output ends, stop ends it politely, and
// the destructor kills whatever still runs. A port of 0 after construction means the program did
// not get ready. Each test keeps its chain in a TempDir declared before the process, so the
// process is gone before its folder is deleted.
extern char** environ;

namespace devnet {
namespace {

using namespace devnet::testing;
using namespace std::chrono_literals;

// A pid above 0 means a child that still has to be waited for. Whoever calls waitpid directly must
// set it back to -1, or the destructor would signal a process id that may by then belong to
// another process.
struct Devnet {
  pid_t pid = -1;
  int api_port = 0, runner_port = 0;
  std::string ready;

  Devnet(const std::string& dir, std::vector<std::string> extra) {
    // Port 0 lets the system choose free ports, so test runs do not collide; the real numbers come
    // back in the ready line.
    std::vector<std::string> args = {OVREL_DEVNET_BINARY, "--data", dir, "--port", "0", "--runner-port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must not change or go away before the
    // spawn. The list has to end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's standard output becomes the write end of the pipe; its error output still goes
    // to the test's own.
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&fa);
    // The parent must drop its copy of the write end. Otherwise the read below would never see the
    // end of the output, and a child that exits without a ready line would hang the test.
    close(out[1]);
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') ready.push_back(c);
    close(out[0]);
    std::smatch m;
    // The whole line must match. Group 2, the coordinator's port, is not kept, because the tests
    // reach /coord through the explorer's port. On a mismatch both ports stay 0.
    if (std::regex_match(ready, m, std::regex(R"(ready explorer=http://127\.0\.0\.1:(\d+) coordinator=http://127\.0\.0\.1:(\d+)/coord runner=http://127\.0\.0\.1:(\d+))"))) {
      api_port = std::stoi(m[1]);
      runner_port = std::stoi(m[3]);
    }
  }
  // Ends it with SIGTERM and answers its exit status.
  int stop() {
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    // A child ended by a signal gives 128 plus its number, as in a shell: 137 for SIGKILL. So 0
    // means that it handled SIGTERM and exited by itself.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Covers tests that leave early through a failed ASSERT. SIGKILL cannot be ignored, and the wait
  // keeps a zombie from staying behind.
  ~Devnet() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // No connection gives a null json, in which a key lookup is null again, so a comparison inside
  // wait_for is simply false and gets retried. The HTTP status is not passed on.
  json get(const std::string& path, int port = 0) {
    httplib::Client c("127.0.0.1", port ? port : api_port);
    auto r = c.Get(path);
    return r ? json::parse(r->body, nullptr, false) : json();
  }
  // Status 0, which no HTTP reply has, stands for no connection.
  std::pair<int, json> post(const std::string& path, const json& body, int port = 0) {
    httplib::Client c("127.0.0.1", port ? port : api_port);
    auto r = c.Post(path, body.dump(), "application/json");
    return r ? std::make_pair(r->status, json::parse(r->body, nullptr, false)) : std::make_pair(0, json());
  }
  // Waits (up to a generous limit, for a loaded machine) until `done` holds.
  template <typename F>
  bool wait_for(F done) {
    // Tests first and sleeps 50 ms after each miss, for up to 20 seconds. The steady clock keeps
    // the limit right if the system time is changed meanwhile.
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(50ms))
      if (done()) return true;
    return false;
  }
};

// Replaces the first colon only. An address without one makes replace throw std::out_of_range.
std::string encoded(std::string a) { return a.replace(a.find(':'), 1, "%3A"); }

struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp overwrites the six X characters in place, so this must be a writable array and not a
    // string literal.
    char t[] = "/tmp/devnet-test-XXXXXX";
    path = mkdtemp(t);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

TEST(DevnetProcess, PaymentOverHttpSettlesAndTheChainSurvivesARestart) {
  TempDir dir;
  const Bytes key_a = key_of(0xa11ce);
  const std::string a = address_of_priv(key_a), b = address_of_priv(key_of(0xb0b));
  // Shared by both runs, so the restart meets the same funding request again.
  const std::vector<std::string> args = {"--fund", a + "=1000000000", "--block-ms", "100"};
  std::uint64_t daa_before_stop = 0;
  std::string payment;
  {
    Devnet net(dir.path, args);
    ASSERT_GT(net.api_port, 0) << "ready line: " << net.ready;
    json dag = net.get("/info/blockdag");
    EXPECT_EQ(dag["networkName"], "ovrel-devnet");
    EXPECT_EQ(net.get("/addresses/" + encoded(a) + "/balance")["balance"], 1'000'000'000u);

    // Both the score and the coins come from the running process, so the page signs against what
    // the explorer routes report.
    json signed_by_page = sign_with_page({{"keys", {hex(key_a)}},
                                          {"to", b},
                                          {"amount", "250000000"},
                                          {"fee", "20000"},
                                          {"daa", std::to_string(net.get("/info/blockdag")["virtualDaaScore"].get<std::uint64_t>())},
                                          {"utxos", {{a, net.get("/addresses/" + encoded(a) + "/utxos")}}}});
    auto [status, answer] = net.post("/transactions", signed_by_page["submit"]);
    ASSERT_EQ(status, 200) << answer.dump();
    payment = answer["transactionId"];
    // The payment settles with a later block, due every 100 ms, so the balance is polled rather
    // than read once.
    ASSERT_TRUE(net.wait_for([&] { return net.get("/addresses/" + encoded(b) + "/balance")["balance"] == 250'000'000u; }));
    json hist = net.get("/addresses/" + encoded(b) + "/full-transactions?limit=15&offset=0&resolve_previous_outpoints=light");
    EXPECT_EQ(hist[0]["transaction_id"], payment);

    auto [again_status, again] = net.post("/transactions", signed_by_page["submit"]);
    EXPECT_EQ(again_status, 400);
    EXPECT_NE(again["detail"].get<std::string>().find("is already spent"), std::string::npos) << again.dump();

    // Blocks may still be made between this reading and the stop, hence "at least" after the
    // restart and not "equal".
    daa_before_stop = net.get("/info/blockdag")["virtualDaaScore"];
    EXPECT_EQ(net.stop(), 0) << "SIGTERM ends it cleanly";
  }
  Devnet net(dir.path, args);  // the same --fund list: nothing is funded twice
  ASSERT_GT(net.api_port, 0) << "ready line: " << net.ready;
  EXPECT_GE(net.get("/info/blockdag")["virtualDaaScore"].get<std::uint64_t>(), daa_before_stop);
  EXPECT_EQ(net.get("/addresses/" + encoded(b) + "/balance")["balance"], 250'000'000u);
  // 1000000000 - 250000000 - 20000 = 749980000 velk. A second funding would show up here as
  // another 1000000000.
  EXPECT_EQ(net.get("/addresses/" + encoded(a) + "/balance")["balance"], 1'000'000'000u - 250'000'000u - 20'000u);
  EXPECT_EQ(net.get("/transactions/" + payment)["transaction_id"], payment);
}

TEST(DevnetProcess, MinersEarnBlocksAndTheCoordinatorAndRunnerAnswer) {
  TempDir dir;
  const std::string m = address_of_priv(key_of(0x5eed));
  Devnet net(dir.path, {"--block-ms", "100"});
  ASSERT_GT(net.api_port, 0) << "ready line: " << net.ready;

  auto [bad, why] = net.post("/devnet/miners", {{"id", "x"}, {"address", "ovrel:nonsense"}});
  EXPECT_EQ(bad, 400);
  ASSERT_TRUE(net.wait_for([&] {
    // Reports on each poll, because a miner that falls silent stops getting turns; a single report
    // might not last until the second reward.
    net.post("/devnet/miners", {{"id", "solo-1"}, {"address", m}, {"hashrate", 2e6}});
    return net.get("/addresses/" + encoded(m) + "/balance")["balance"].get<std::uint64_t>() >= 2 * kBlockReward;
  }));
  // Half of the 2e6 reported. It also shows that the refused miner added nothing and that repeated
  // reports of one id are not summed.
  EXPECT_DOUBLE_EQ(net.get("/info/blockdag")["difficulty"].get<double>(), 1e6);

  auto [reg_status, reg] = net.post("/coord/v1/worker/register", {{"id", m}, {"miner", true}, {"capabilities", {"text"}}});
  ASSERT_EQ(reg_status, 200);
  const std::string token = reg["token"];
  json task = net.get("/coord/v1/worker/next?token=" + token);
  ASSERT_TRUE(task.contains("taskId")) << task.dump();
  // An unknown token is answered with an error body that a worker can read.
  EXPECT_EQ(net.get("/coord/v1/worker/next?token=nobody"), json({{"error", "unknown worker"}}));
  EXPECT_EQ(net.get("/coord/v1/health")["workers"], 1);
  EXPECT_EQ(net.get("/api/tags", net.runner_port)["models"][0]["name"], kRunnerModel);

  httplib::Client c("127.0.0.1", net.api_port);
  // A browser sends this preflight request before it posts JSON to another origin, and blocks the
  // post if the header is absent.
  auto pre = c.Options("/transactions");
  ASSERT_TRUE(pre);
  EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), "*") << "the page's origin may call it";
}

TEST(DevnetProcess, RefusesAFolderItCannotReadRatherThanStartingOver) {
  TempDir dir;
  { std::ofstream(dir.path + "/ledger.json") << "{\"not\": \"a ledger\"}"; }
  Devnet net(dir.path, {});
  EXPECT_EQ(net.api_port, 0);
  int status = 0;
  // Waits without a signal, unlike stop, because the program must end by itself with status 1.
  waitpid(net.pid, &status, 0);
  net.pid = -1;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(dir.path + "/ledger.json");
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  // The file must be left byte for byte as it was, so its owner can still repair it.
  EXPECT_EQ(kept, "{\"not\": \"a ledger\"}");
}

TEST(DevnetProcess, OneFolderServesOneDevnetAtATime) {
  TempDir dir;
  Devnet first(dir.path, {});
  ASSERT_GT(first.api_port, 0) << first.ready;
  // Started while the first still runs on the same folder; it has to exit by itself with status 1.
  Devnet second(dir.path, {});
  EXPECT_EQ(second.api_port, 0) << "a second devnet would overwrite the first one's chain";
  int status = 0;
  waitpid(second.pid, &status, 0);
  second.pid = -1;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(first.stop(), 0);
  // Shows that the claim on the folder ends with the process and leaves nothing that blocks the
  // next start.
  Devnet after(dir.path, {});
  EXPECT_GT(after.api_port, 0) << "the folder is free once its devnet has ended: " << after.ready;
}

}  // namespace
}  // namespace devnet
