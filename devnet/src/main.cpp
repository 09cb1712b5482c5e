// ovrel-devnet: a local Ovrel network on 127.0.0.1 for development and tests. One process serves
// the explorer REST calls and the coordinator on one port and a model-runner stand-in on another,
// makes a block every --block-ms and keeps its chain in --data.
#include <httplib.h>
#include <signal.h>
#include <sodium.h>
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
#include "coordinator.h"
#include "explorer_routes.h"
#include "ledger.h"
#include "miners.h"
#include "model_runner.h"
#include "options.h"
#include "state_file.h"

using namespace devnet;
using nlohmann::json;

namespace {

std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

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

}  // namespace

int main(int argc, char** argv) {
  auto parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (auto* err = std::get_if<std::string>(&parsed)) {
    std::cerr << "ovrel-devnet: " << *err << "\n" << kUsage << "\n";
    return 2;
  }
  const Options opt = std::get<Options>(parsed);
  if (sodium_init() < 0) {
    std::cerr << "ovrel-devnet: libsodium cannot start\n";
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(opt.data_dir, ec);
  if (ec) {
    std::cerr << "ovrel-devnet: " << opt.data_dir << ": " << ec.message() << "\n";
    return 1;
  }
  // Two devnets writing one folder would each overwrite the other's chain.
  const std::string lock_path = opt.data_dir + "/devnet.lock";
  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0 || ::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    std::cerr << "ovrel-devnet: another devnet is using " << opt.data_dir << "\n";
    return 1;
  }

  State st(opt.block_ms);
  st.ledger_path = opt.data_dir + "/ledger.json";
  st.coordinator_path = opt.data_dir + "/coordinator.json";
  auto saved = read_state(st.ledger_path);
  if (auto* err = std::get_if<std::string>(&saved)) {
    std::cerr << "ovrel-devnet: " << *err << "\n";
    return 1;
  }
  if (const auto& rec = std::get<std::optional<json>>(saved)) {
    auto ledger = Ledger::from_json(*rec);
    if (!ledger) {
      // Never start over on top of a chain we cannot read: that would lose it.
      std::cerr << "ovrel-devnet: " << st.ledger_path << " is not a devnet ledger; move it away to start afresh\n";
      return 1;
    }
    st.ledger = std::move(*ledger);
  }
  if (auto coord = read_state(st.coordinator_path); std::holds_alternative<std::optional<json>>(coord)) {
    if (const auto& rec = std::get<std::optional<json>>(coord)) st.coordinator = Coordinator(*rec);
  }
  std::map<std::pair<std::string, std::uint64_t>, unsigned> repeats;
  for (const auto& [address, velk] : opt.funds) {
    auto funded = st.ledger.fund(address, velk, repeats[{address, velk}]++, now_ms());
    if (auto* err = std::get_if<std::string>(&funded)) {
      std::cerr << "ovrel-devnet: --fund " << *err << "\n";
      return 2;
    }
  }
  st.save_ledger();

  // Signals are taken by sigwait below; every thread made from here on inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  httplib::Server api, runner;
  allow_page(api);
  allow_page(runner);
  explorer_routes(api, st);
  coordinator_routes(api, st);
  standin_routes(api, st);
  runner_routes(runner);
  const int api_port = bind_loopback(api, opt.port);
  const int runner_port = bind_loopback(runner, opt.runner_port);
  if (api_port <= 0 || runner_port <= 0) {
    std::cerr << "ovrel-devnet: cannot listen on 127.0.0.1 port "
              << (api_port <= 0 ? opt.port : opt.runner_port) << "\n";
    return 1;
  }
  std::thread api_thread([&] { api.listen_after_bind(); });
  std::thread runner_thread([&] { runner.listen_after_bind(); });

  std::mutex stop_mu;
  std::condition_variable stop_cv;
  bool stopping = false;
  std::thread blocks([&] {
    std::unique_lock stop_lock(stop_mu);
    while (!stop_cv.wait_for(stop_lock, std::chrono::milliseconds(opt.block_ms), [&] { return stopping; })) {
      std::lock_guard lock(st.mu);
      const auto now = now_ms();
      auto winner = st.miners.take_turn(now);
      st.ledger.make_block(now, winner ? std::optional<std::string>(winner->address) : std::nullopt);
      st.save_ledger();
    }
  });

  std::printf("ready explorer=http://127.0.0.1:%d coordinator=http://127.0.0.1:%d/coord runner=http://127.0.0.1:%d\n",
              api_port, api_port, runner_port);
  std::fflush(stdout);

  int sig = 0;
  sigwait(&stop_signals, &sig);
  {
    std::lock_guard lock(stop_mu);
    stopping = true;
  }
  stop_cv.notify_all();
  blocks.join();
  api.stop();
  runner.stop();
  api_thread.join();
  runner_thread.join();
  std::lock_guard lock(st.mu);
  st.save_ledger();
  st.save_coordinator();
  return 0;
}
