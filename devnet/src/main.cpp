// ovrel-devnet: a local Ovrel network on 127.0.0.1 for development and tests. One process serves
// the explorer REST calls and the coordinator on one port and a model-runner stand-in on another,
// makes a block every --block-ms and keeps its chain in --data.
#include <httplib.h>
#include <signal.h>
#include <sodium.h>
#include <fcntl.h>
#include <sys/file.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "address.h"
#include "clock.h"
#include "coordinator.h"
#include "explorer_routes.h"
#include "fd.h"
#include "ledger.h"
#include "miners.h"
#include "model_runner.h"
#include "options.h"
#include "result.h"
#include "state_file.h"

using namespace devnet;
using nlohmann::json;

namespace {

struct State {
  std::mutex mu;
  Ledger ledger;
  Coordinator coordinator;
  Miners miners;
  std::string ledger_path, coordinator_path;

  explicit State(std::uint64_t block_ms) : miners(std::max<std::uint64_t>(3000, 3 * block_ms)) {}

  void save_ledger() {
    if (auto err = write_state(ledger_path, ledger.to_json())) std::cerr << "devnet: cannot save: " << *err << "\n";
  }
  void save_coordinator() {
    if (auto err = write_state(coordinator_path, coordinator.to_json()))
      std::cerr << "devnet: cannot save: " << *err << "\n";
  }
  // The dashboard derives the network hash rate as twice the difficulty.
  double difficulty(std::uint64_t now) const { return std::max(1.0, miners.hashrate(now) / 2); }
};

void allow_page(httplib::Server& server) {
  // The page runs from its own private origin; the devnet answers any origin on loopback.
  server.set_default_headers({{"Access-Control-Allow-Origin", "*"},
                              {"Access-Control-Allow-Headers", "Content-Type, Accept, Authorization"},
                              {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"}});
  server.Options(".*", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
}

void send(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, "application/json");
}

void send(httplib::Response& res, const json& body) { send(res, 200, body.dump()); }

Query query_of(const httplib::Request& req) { return Query(req.params.begin(), req.params.end()); }

void explorer_routes(httplib::Server& server, State& st) {
  server.Get(R"(/(info|addresses|transactions)/.*)", [&st](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(st.mu);
    const auto now = now_ms();
    Reply r = explorer_get(st.ledger, st.difficulty(now), req.path, query_of(req), now);
    send(res, r.status, r.body);
  });
  // The explorer web site's transaction page, as plain text.
  server.Get(R"(/txs/([0-9a-fA-F]{64}))", [&st](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(st.mu);
    json rec = st.ledger.transaction(req.matches[1]);
    res.status = rec.is_null() ? 404 : 200;
    res.set_content(rec.is_null() ? "No such transaction on ovrel-devnet.\n" : rec.dump(2) + "\n", "text/plain");
  });
  server.Post("/transactions", [&st](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(st.mu);
    Reply r = explorer_submit(st.ledger, req.body);
    if (r.status == 200) st.save_ledger();
    std::cerr << "devnet: submit " << (r.status == 200 ? "accepted " : "rejected ") << r.body << "\n";
    send(res, r.status, r.body);
  });
}

void coordinator_routes(httplib::Server& server, State& st) {
  auto body_of = [](const httplib::Request& req) { return json::parse(req.body, nullptr, false); };
  auto token_of = [](const httplib::Request& req) { return req.has_param("token") ? req.get_param_value("token") : ""; };
  server.Post("/coord/v1/worker/register", [&st, body_of](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(st.mu);
    json answer = st.coordinator.register_worker(body_of(req), now_ms());
    send(res, answer.contains("error") ? 400 : 200, answer.dump());
  });
  server.Get("/coord/v1/worker/next", [&st, token_of](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(st.mu);
    send(res, st.coordinator.next(token_of(req), now_ms()));
  });
  server.Post("/coord/v1/worker/result", [&st, body_of](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(st.mu);
    if (st.coordinator.result(body_of(req), now_ms())) st.save_coordinator();
    send(res, json{{"ok", true}});
  });
  server.Get("/coord/v1/worker/earnings", [&st, token_of](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(st.mu);
    send(res, st.coordinator.earnings(token_of(req)));
  });
  server.Get("/coord/v1/health", [&st](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(st.mu);
    send(res, st.coordinator.health(now_ms()));
  });
}

// Calls of the stand-in node, miner and bridge programs.
void standin_routes(httplib::Server& server, State& st) {
  server.Post("/devnet/miners", [&st](const httplib::Request& req, httplib::Response& res) {
    json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.value("id", json()).is_string() || !body.value("address", json()).is_string())
      return send(res, 400, json{{"detail", "a miner reports its id and address"}}.dump());
    const std::string id = body["id"], address = body["address"];
    auto key = standard_key(address);
    if (!key) return send(res, 400, json{{"detail", "not a standard ovrel address: " + address}}.dump());
    const double rate = body.value("hashrate", json()).is_number() ? body["hashrate"].get<double>() : 0.0;
    std::lock_guard lock(st.mu);
    st.miners.heard(id, address_of_key(*key), rate, now_ms());
    send(res, json{{"blocks", st.miners.blocks(id)}, {"virtualDaaScore", st.ledger.virtual_daa()}});
  });
  // The what-is-my-IP service of the public node modes: on the devnet, this machine.
  server.Get("/devnet/ip", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("127.0.0.1\n", "text/plain");
  });
  server.Get("/devnet/peers", [](const httplib::Request&, httplib::Response& res) {
    // Simulated peers: addresses only, nothing ever connects to them.
    json peers = json::array();
    for (int i = 1; i <= 4; ++i)
      peers.push_back({{"id", "devnet-peer-" + std::to_string(i)},
                       {"address", "127.0.1." + std::to_string(i) + ":22111"},
                       {"isOutbound", i % 2 == 1}});
    send(res, peers);
  });
}

void runner_routes(httplib::Server& server) {
  auto handle = [](const httplib::Request& req, httplib::Response& res) {
    RunnerReply r = runner_route(req.method, req.path, req.body);
    send(res, r.status, r.body);
  };
  server.Get(".*", handle);
  server.Post(".*", handle);
}

int bind_loopback(httplib::Server& server, int port) {
  if (port == 0) return server.bind_to_any_port("127.0.0.1");
  return server.bind_to_port("127.0.0.1", port) ? port : -1;
}

// Held for the life of the process: two devnets writing one folder would each overwrite the
// other's chain. Closing the descriptor lets the folder go.
Result<Fd> lock_data_folder(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return Error{dir + ": " + ec.message()};
  Fd lock(::open((dir + "/devnet.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock.valid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
    return Error{"another devnet is using " + dir};
  return lock;
}

// The chain and the coordinator's books as the last run left them.
std::optional<std::string> restore(State& st) {
  auto saved = read_state(st.ledger_path);
  if (!saved) return saved.error();
  if (*saved) {
    auto ledger = Ledger::from_json(**saved);
    // Never start over on top of a chain we cannot read: that would lose it.
    if (!ledger) return st.ledger_path + " is not a devnet ledger; move it away to start afresh";
    st.ledger = std::move(*ledger);
  }
  // The coordinator's books are a convenience: unreadable ones start empty.
  if (auto coord = read_state(st.coordinator_path); coord && *coord) st.coordinator = Coordinator(**coord);
  return std::nullopt;
}

// One coin per --fund, in the order given; the same address and amount twice is two coins.
std::optional<std::string> fund(State& st, const Options& opt) {
  std::map<std::pair<std::string, std::uint64_t>, unsigned> repeats;
  for (const auto& [address, velk] : opt.funds) {
    auto funded = st.ledger.fund(address, velk, repeats[{address, velk}]++, now_ms());
    if (auto* err = std::get_if<std::string>(&funded)) return "--fund " + *err;
  }
  st.save_ledger();
  return std::nullopt;
}

// Taken by sigwait in the main thread; every thread made after this inherits the mask.
sigset_t hold_stop_signals() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return stop_signals;
}

// The two HTTP services on loopback, each on its own thread, stopped and joined by their owner.
class Service {
 public:
  explicit Service(State& st) {
    allow_page(api_);
    allow_page(runner_);
    explorer_routes(api_, st);
    coordinator_routes(api_, st);
    standin_routes(api_, st);
    runner_routes(runner_);
  }
  ~Service() { stop(); }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  std::optional<std::string> serve(const Options& opt) {
    api_port_ = bind_loopback(api_, opt.port);
    runner_port_ = bind_loopback(runner_, opt.runner_port);
    if (api_port_ <= 0 || runner_port_ <= 0)
      return "cannot listen on 127.0.0.1 port " + std::to_string(api_port_ <= 0 ? opt.port : opt.runner_port);
    api_thread_ = std::thread([this] { api_.listen_after_bind(); });
    runner_thread_ = std::thread([this] { runner_.listen_after_bind(); });
    return std::nullopt;
  }

  void stop() {
    api_.stop();
    runner_.stop();
    if (api_thread_.joinable()) api_thread_.join();
    if (runner_thread_.joinable()) runner_thread_.join();
  }

  int api_port() const { return api_port_; }
  int runner_port() const { return runner_port_; }

 private:
  httplib::Server api_, runner_;
  std::thread api_thread_, runner_thread_;
  int api_port_ = -1, runner_port_ = -1;
};

// A block every block_ms until stopped; the owner stops it before the ledger is saved last.
class BlockLoop {
 public:
  BlockLoop(State& st, std::uint64_t block_ms) : thread_([this, &st, block_ms] { run(st, block_ms); }) {}
  ~BlockLoop() { stop(); }
  BlockLoop(const BlockLoop&) = delete;
  BlockLoop& operator=(const BlockLoop&) = delete;

  void stop() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run(State& st, std::uint64_t block_ms) {
    std::unique_lock stop_lock(mu_);
    while (!cv_.wait_for(stop_lock, std::chrono::milliseconds(block_ms), [this] { return stopping_; })) {
      std::lock_guard lock(st.mu);
      const auto now = now_ms();
      auto winner = st.miners.take_turn(now);
      st.ledger.make_block(now, winner ? std::optional<std::string>(winner->address) : std::nullopt);
      st.save_ledger();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the members it uses exist
};

// Blocks stop first so no block lands after the last save; then the services, then the files.
void shut_down(BlockLoop& blocks, Service& service, State& st) {
  blocks.stop();
  service.stop();
  std::lock_guard lock(st.mu);
  st.save_ledger();
  st.save_coordinator();
}

int fail(const std::string& text, int status) {
  std::cerr << "ovrel-devnet: " << text << "\n";
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  auto parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (auto* err = std::get_if<std::string>(&parsed)) return fail(*err + "\n" + kUsage, 2);
  const Options opt = std::get<Options>(parsed);
  if (sodium_init() < 0) return fail("libsodium cannot start", 1);

  auto lock = lock_data_folder(opt.data_dir);
  if (!lock) return fail(lock.error(), 1);

  State st(opt.block_ms);
  st.ledger_path = opt.data_dir + "/ledger.json";
  st.coordinator_path = opt.data_dir + "/coordinator.json";
  if (auto err = restore(st)) return fail(*err, 1);
  if (auto err = fund(st, opt)) return fail(*err, 2);

  const sigset_t stop_signals = hold_stop_signals();
  Service service(st);
  if (auto err = service.serve(opt)) return fail(*err, 1);
  BlockLoop blocks(st, opt.block_ms);

  std::printf("ready explorer=http://127.0.0.1:%d coordinator=http://127.0.0.1:%d/coord runner=http://127.0.0.1:%d\n",
              service.api_port(), service.api_port(), service.runner_port());
  std::fflush(stdout);

  int sig = 0;
  sigwait(&stop_signals, &sig);
  shut_down(blocks, service, st);
  return 0;
}
