// The explorer routes, the coordinator, the model-runner stand-in and the command line, without
// sockets.
#include <gtest/gtest.h>

#include "coordinator.h"
#include "devnet_support.h"
#include "explorer_routes.h"
#include "miners.h"
#include "model_runner.h"
#include "options.h"

namespace devnet {
namespace {

using namespace devnet::testing;

TEST(ExplorerRoutes, AnswerWhatThePageReads) {
  const std::string a = address_of_priv(key_of(1));
  Ledger l;
  l.fund(a, 7 * kVelkPerOvl, 0);
  l.make_block(5, std::nullopt);
  auto get = [&](const std::string& path, Query q = {}) {
    // The difficulty is passed in and comes back in the dag reply. Parsing throws on a body that
    // is not JSON, so error replies are held to JSON as well.
    Reply r = explorer_get(l, 1234.5, path, q, 99);
    return std::make_pair(r.status, json::parse(r.body));
  };
  auto [dag_status, dag] = get("/info/blockdag");
  EXPECT_EQ(dag_status, 200);
  EXPECT_EQ(dag["networkName"], "ovrel-devnet");
  // One block was made, so the score is one step past the start and the blue score is 1.
  EXPECT_EQ(dag["virtualDaaScore"], kGenesisDaa + kDaaPerBlock);
  EXPECT_EQ(dag["difficulty"], 1234.5);
  EXPECT_EQ(get("/info/virtual-chain-blue-score").second["blueScore"], 1);

  // The page percent-encodes the colon; upper case is the same account.
  std::string encoded = a;
  encoded.replace(encoded.find(':'), 1, "%3A");
  EXPECT_EQ(get("/addresses/" + encoded + "/balance").second["balance"], 7 * kVelkPerOvl);
  std::string upper = a;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(get("/addresses/" + upper + "/balance").second["balance"], 7 * kVelkPerOvl);
  json coins = get("/addresses/" + encoded + "/utxos").second;
  ASSERT_EQ(coins.size(), 1u);
  // Coin amounts are strings, while the balance above is a number; the page reads each in its own
  // form.
  EXPECT_EQ(coins[0]["utxoEntry"]["amount"], std::to_string(7 * kVelkPerOvl));
  EXPECT_EQ(coins[0]["utxoEntry"]["scriptPublicKey"]["scriptPublicKey"], hex(p2pk_script(xonly_of(key_of(1)))));
  json hist = get("/addresses/" + encoded + "/full-transactions",
                  {{"limit", "15"}, {"offset", "0"}, {"resolve_previous_outpoints", "light"}})
                  .second;
  // The funding is the only entry, since a block without a miner pays nobody.
  ASSERT_EQ(hist.size(), 1u);
  EXPECT_EQ(hist[0]["outputs"][0]["script_public_key_address"], a);
  EXPECT_EQ(get("/transactions/" + hist[0]["transaction_id"].get<std::string>()).second["transaction_id"],
            hist[0]["transaction_id"]);

  // A malformed address is the caller's mistake and gives 400; an unknown route or transaction
  // gives 404. Each must explain itself in "detail".
  struct Case {
    std::string path;
    int status;
  } errors[] = {{"/addresses/ovrel:qqqq/balance", 400},
                {"/addresses/" + encoded + "/nothing", 404},
                {"/transactions/" + std::string(64, 'a'), 404},
                {"/info/other", 404}};
  for (const auto& c : errors) {
    auto [status, body] = get(c.path);
    EXPECT_EQ(status, c.status) << c.path;
    EXPECT_TRUE(body.contains("detail")) << c.path;
  }
}

TEST(ExplorerRoutes, SubmitAnswersIdOrDetail) {
  Ledger l;
  Reply not_json = explorer_submit(l, "{nope");
  EXPECT_EQ(not_json.status, 400);
  EXPECT_EQ(json::parse(not_json.body)["detail"], "malformed transaction: the body is not JSON");
  // Valid JSON with both lists empty: the missing inputs are what gets reported.
  Reply empty = explorer_submit(l, R"({"transaction":{"inputs":[],"outputs":[]}})");
  EXPECT_EQ(empty.status, 400);
  EXPECT_EQ(json::parse(empty.body)["detail"], "transaction has no inputs");
}

TEST(Coordinator, LabelAnswersEarnWhenRightOpenAnswersWhenGiven) {
  Coordinator c;
  const std::string token = c.register_worker({{"id", "ovrel:worker"}, {"miner", true}}, 1000)["token"];
  std::uint64_t now = 1000;
  int right = 0;
  // Moves the clock on by one full pause per round, which is what lets the next task be handed
  // out.
  for (std::size_t i = 0; i < coordinator_tasks().size(); ++i, now += kTaskPauseMs) {
    json task = c.next(token, now);
    ASSERT_TRUE(task.contains("taskId")) << task.dump();
    EXPECT_TRUE(c.next(token, now + 1).empty()) << "one task at a time, then a pause";
    // Relies on a new worker getting the tasks in list order, so that round i can look up the
    // right answer.
    const CoordTask& known = coordinator_tasks()[i];
    EXPECT_EQ(task.contains("labels"), !known.labels.empty());
    // A label task earns only for its listed answer, an open task for a text that is given.
    std::string answer = known.labels.empty() ? "some text" : known.answer;
    EXPECT_TRUE(c.result({{"token", token}, {"taskId", task["taskId"]}, {"answer", answer}}, now));
    EXPECT_FALSE(c.result({{"token", token}, {"taskId", task["taskId"]}, {"answer", answer}}, now))
        << "a task pays once";
    ++right;
  }
  json wrong = c.next(token, now);
  const bool label = wrong.contains("labels");
  // A wrong label, or an empty text for an open task, earns nothing. The totals below therefore
  // count one share for each task of the loop.
  EXPECT_FALSE(c.result({{"token", token}, {"taskId", wrong["taskId"]}, {"answer", label ? "nonsense" : ""}}, now));
  json e = c.earnings(token);
  EXPECT_EQ(e["verified"], right);
  // Shares are counted in velk and shown in OVL, hence the division by 1e8.
  EXPECT_DOUBLE_EQ(e["earned"].get<double>(), right * kTaskShareVelk / 1e8);
  EXPECT_EQ(c.health(now)["workers"], 1);
  // One millisecond past the online window since the worker was last heard from, it no longer
  // counts.
  EXPECT_EQ(c.health(now + kWorkerOnlineMs + 1)["workers"], 0);
}

TEST(Coordinator, ErrorAnswersNeverVerifyAndForeignTokensCannotAnswer) {
  Coordinator c;
  const std::string t1 = c.register_worker({{"id", "one"}}, 1)["token"];
  const std::string t2 = c.register_worker({{"id", "two"}}, 1)["token"];
  std::uint64_t now = 1;
  json task;
  // Skips label tasks, moving on one pause each time. An open task is needed because it has no
  // fixed answer that would reject the texts below anyway.
  do {  // an open task
    task = c.next(t1, now);
    now += kTaskPauseMs;
  } while (task.contains("labels"));
  EXPECT_FALSE(c.result({{"token", t2}, {"taskId", task["taskId"]}, {"answer", "text"}}, now));
  // This marker is not empty, so it would earn as an open answer if it were not singled out.
  EXPECT_FALSE(c.result({{"token", t1}, {"taskId", task["taskId"]}, {"answer", "__error__"}}, now));
  EXPECT_EQ(c.earnings(t1)["verified"], 0);
}

TEST(Coordinator, ForgetsTokensButNotEarningsOverARestart) {
  Coordinator c;
  const std::string token = c.register_worker({{"id", "ovrel:w"}}, 1)["token"];
  json task = c.next(token, 1);
  // Takes the first task's listed answer as it stands, so that task must keep a set answer.
  const CoordTask& known = coordinator_tasks()[0];
  ASSERT_TRUE(c.result({{"token", token}, {"taskId", task["taskId"]}, {"answer", known.answer}}, 1));
  Coordinator again(json::parse(c.to_json().dump()));
  EXPECT_EQ(again.next(token, 2), json({{"error", "unknown worker"}}));
  EXPECT_EQ(again.earnings(token), json({{"error", "unknown worker"}}));
  // Earnings belong to the worker's id and tokens only to the running process, so registering the
  // same id again finds the one verified task.
  const std::string fresh = again.register_worker({{"id", "ovrel:w"}}, 3)["token"];
  EXPECT_EQ(again.earnings(fresh)["verified"], 1);
  EXPECT_EQ(c.register_worker({{"miner", true}}, 1).contains("error"), true) << "no id";
}

TEST(ModelRunner, KeywordRuleAnswersLabelTasksSometimesWrongly) {
  auto label_prompt = [](const CoordTask& t) {
    std::string labels;
    for (const auto& l : t.labels) labels += (labels.empty() ? "" : ", ") + l;
    return "Task: " + t.ask + "\nInput: " + t.input +
           "\nReply with exactly one of these labels and nothing else: " + labels + ".";
  };
  int right = 0, wrong = 0;
  for (const auto& t : coordinator_tasks()) {
    if (t.labels.empty()) {
      EXPECT_FALSE(model_reply(t.ask + "\n\n" + t.input).empty());
      continue;
    }
    (model_reply(label_prompt(t)) == t.answer ? right : wrong)++;
  }
  EXPECT_GT(right, 0);
  // At least one wrong answer is required, so that refused work can be seen too. A rule or task
  // list that scores perfectly fails this test.
  EXPECT_GT(wrong, 0);
  EXPECT_EQ(model_reply("   "), "");
}

TEST(ModelRunner, SpeaksBothRunnerDialects) {
  const json chat = {{"model", kRunnerModel},
                     {"messages", json::array({{{"role", "user"}, {"content", "Say hello.\n\nplease"}}})}};
  struct Case {
    std::string method, path, body;
    int status;
    // Holds one pointer or none; with none, only the status is compared.
    std::vector<std::string> pointer;  // JSON pointer to the text read
    std::string want;
  } cases[] = {
      {"GET", "/api/tags", "", 200, {"/models/0/name"}, kRunnerModel},
      {"GET", "/v1/models", "", 200, {"/data/0/id"}, kRunnerModel},
      {"POST", "/api/chat", chat.dump(), 200, {"/message/content"}, "In short: Say hello."},
      {"POST", "/v1/chat/completions", chat.dump(), 200, {"/choices/0/message/content"}, "In short: Say hello."},
      {"POST", "/api/chat", "not json", 400, {}, ""},
      {"POST", "/api/chat", R"({"model":"other","messages":[]})", 404, {}, ""},
      {"GET", "/api/other", "", 404, {}, ""},
  };
  for (const auto& c : cases) {
    RunnerReply r = runner_route(c.method, c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.path;
    if (!c.pointer.empty()) {
      // at throws when the path is absent, so a reply of the wrong shape fails too. Only the text
      // before the blank line of the prompt is echoed.
      EXPECT_EQ(json::parse(r.body).at(json::json_pointer(c.pointer[0])), c.want) << c.path;
    }
  }
}

TEST(Miners, TakeTurnsAmongThoseHeardFromRecently) {
  // A miner counts for 3000 ms after it was last heard from.
  Miners m(3000);
  EXPECT_FALSE(m.take_turn(0).has_value());
  m.heard("rig-b", "ovrel:b", 2e9, 1000);
  m.heard("solo-a", "ovrel:a", 1e6, 1000);
  std::vector<std::string> winners;
  for (int i = 0; i < 4; ++i) winners.push_back(m.take_turn(2000)->id);
  // Turns alternate although one reports 2000 times the hashrate of the other: the rate does not
  // weigh on who wins.
  EXPECT_EQ(winners, (std::vector<std::string>{"rig-b", "solo-a", "rig-b", "solo-a"}));
  EXPECT_EQ(m.blocks("rig-b"), 2u);
  EXPECT_DOUBLE_EQ(m.hashrate(2000), 2e9 + 1e6);
  // At 5000 rig-b has been silent for 4000 ms and is out, while solo-a was heard 500 ms ago. At
  // 9000 solo-a is 4500 ms old and nobody is left.
  m.heard("solo-a", "ovrel:a", 1e6, 4500);
  EXPECT_EQ(m.take_turn(5000)->id, "solo-a") << "rig-b has gone quiet";
  EXPECT_EQ(m.take_turn(5000)->id, "solo-a");
  EXPECT_FALSE(m.take_turn(9000).has_value());
}

TEST(Options, CommandLine) {
  // Takes its list by value, so each call can be written with plain braces.
  auto parse = [](std::vector<std::string> a) { return parse_options(a); };
  auto o = std::get<Options>(parse({"--data", "/tmp/x", "--port", "0", "--runner-port", "11434", "--fund",
                                    "ovrel:abc=100", "--fund", "ovrel:abc=100", "--block-ms", "250"}));
  EXPECT_EQ(o.data_dir, "/tmp/x");
  EXPECT_EQ(o.runner_port, 11434);
  EXPECT_EQ(o.block_ms, 250u);
  // The repeated --fund is kept as a second entry and not merged with the first.
  ASSERT_EQ(o.funds.size(), 2u);
  EXPECT_EQ(o.funds[0], (std::pair<std::string, std::uint64_t>{"ovrel:abc", 100}));
  // Apart from the first two, each case passes --data, so that its absence is not what gets
  // reported. The texts are compared whole, including the value given back to the user.
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } bad[] = {
      {{}, "--data is required"},
      {{"--data"}, "--data needs a value"},
      {{"--data", "d", "--port", "70000"}, "--port takes a port number from 0 to 65535, not 70000"},
      {{"--data", "d", "--fund", "ovrel:abc"}, "--fund takes ADDRESS=VELK, not ovrel:abc"},
      {{"--data", "d", "--fund", "ovrel:abc=1.5"}, "--fund takes ADDRESS=VELK, not ovrel:abc=1.5"},
      {{"--data", "d", "--block-ms", "0"}, "--block-ms takes milliseconds from 10 to 3600000, not 0"},
      {{"--data", "d", "--other", "1"}, "unknown option --other"},
  };
  for (const auto& c : bad) EXPECT_EQ(std::get<std::string>(parse(c.args)), c.error);
}

}  // namespace
}  // namespace devnet
