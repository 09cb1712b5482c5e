// Stand-in for the node daemon on the devnet. Takes the daemon's command line, serves a small RPC
// on the --rpclisten port for the miner, the bridge and the control tool, writes the sync stages
// over a few seconds and then one "Accepted block" line per block the devnet makes.
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "common.h"

using namespace standin;
using nlohmann::json;

// Brings the RPC server up first, then plays a fixed sync script, then polls the devnet for new
// tips until the process is ended from outside. The handlers answer on the server's threads
// meanwhile, so /info and /peers work during the sync stages while /miners refuses. Arguments it
// does not know are ignored.
int main(int argc, char** argv) {
  std::string appdir, rpclisten = "127.0.0.1:22110";
  bool archival = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--appdir=", 0) == 0) appdir = a.substr(9);
    else if (a.rfind("--rpclisten=", 0) == 0) rpclisten = a.substr(12);
    else if (a == "--archival") archival = true;
  }
  auto devnet = devnet_from_env();
  if (!devnet) {
    warn("OVREL_DEVNET_URL is not set: this node stand-in only runs against a local devnet");
    return 1;
  }
  auto rpc = parse_host_port(rpclisten);
  if (!rpc) {
    warn("bad --rpclisten " + rpclisten);
    return 1;
  }
  if (!appdir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(appdir, ec);
    std::ofstream(appdir + "/devnet-node.txt") << "node data of a devnet stand-in\n";
  }
  info(std::string("Ovrel node (devnet stand-in) starting, ") + (archival ? "archival" : "pruned") +
       ", app dir " + appdir);

  // Written by the main thread and read by the server's threads, hence atomic. It turns true on
  // the first good devnet answer after the sync stages and stays so through later outages.
  std::atomic<bool> synced{false};
  httplib::Server server;
  server.Post("/miners", [&](const httplib::Request& req, httplib::Response& res) {
    // Work is turned away until then; the bridge sees a status other than 200 and tries again at
    // its next tick.
    if (!synced) {
      res.status = 503;
      res.set_content(R"({"detail":"node is not synced"})", "application/json");
      return;
    }
    json body = json::parse(req.body, nullptr, false);
    auto answer = body.is_discarded() ? std::nullopt : http_post(*devnet, "/devnet/miners", body);
    // The devnet's own status passes through, so the caller can tell a refusal from the 502 set
    // when no answer came.
    res.status = answer ? answer->status : 502;
    res.set_content(answer ? answer->body.dump() : R"({"detail":"the network cannot be reached"})",
                    "application/json");
  });
  server.Get("/peers", [&](const httplib::Request&, httplib::Response& res) {
    auto answer = http_get(*devnet, "/devnet/peers");
    res.status = answer ? 200 : 502;
    res.set_content(answer ? answer->body.dump() : "[]", "application/json");
  });
  server.Get("/info", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(json{{"isSynced", synced.load()}}.dump(), "application/json");
  });
  // The RPC port is loopback-only whatever the command line asks.
  if (!server.bind_to_port("127.0.0.1", rpc->port)) {
    warn("cannot listen for RPC on 127.0.0.1:" + std::to_string(rpc->port) + ": address in use");
    return 1;
  }
  std::thread rpc_thread([&] { server.listen_after_bind(); });
  info("RPC server listening on 127.0.0.1:" + std::to_string(rpc->port));

  // Eight waits of 700 ms make the sync stages last about 5.6 seconds.
  const auto step = std::chrono::milliseconds(700);
  info("Validating pruning point proof");
  std::this_thread::sleep_for(step);
  for (int pct : {12, 37, 64, 88, 100}) {
    // The count is derived from the percentage: 12 gives 480 headers and 100 gives 4000.
    info("IBD: Processed " + std::to_string(pct * 40) + " block headers (" + std::to_string(pct) + "%)");
    std::this_thread::sleep_for(step);
  }
  info("Received 4 UTXO set chunks so far, 1968 UTXOs in total");
  std::this_thread::sleep_for(step);
  info("Resolving virtual. Estimated progress: 100%");
  std::this_thread::sleep_for(step);

  std::string tip;
  bool reachable = true;
  bool announced = false;
  while (true) {
    auto dag = http_get(*devnet, "/info/blockdag");
    if (!dag || dag->status != 200) {
      if (reachable) warn("Lost contact with the network; retrying");
      reachable = false;
    } else {
      reachable = true;
      const json& tips = dag->body.value("tipHashes", json::array());
      // The types are checked first, since get would throw on a tip that is not a string.
      std::string now_tip = tips.is_array() && !tips.empty() && tips[0].is_string() ? tips[0].get<std::string>() : "";
      // The first good answer only records the tip, so a block that was there before the start is
      // not logged as accepted.
      if (!announced) {
        synced = true;
        announced = true;
        info("Node is synced");
      } else if (!now_tip.empty() && now_tip != tip) {
        info("Accepted block " + now_tip + " (DAA score " + dag->body.value("virtualDaaScore", json(0)).dump() + ")");
      }
      // At the default block time of 1000 ms, a poll every 300 ms meets the same tip about three
      // times; remembering it keeps that to one line.
      tip = now_tip;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
}
