// Stand-in for the solo miner on the devnet: real hashing on one low-priority thread, its honest
// rate in the solo miner's log format, and blocks paid to --miningaddr through the node's RPC.
#include <unistd.h>

#include "common.h"

using namespace standin;
using nlohmann::json;

// Each pass posts the rate measured in the pass before, lets the node's answer decide whether
// hashing runs, sleeps two seconds and measures again. The first post therefore reports 0.
int main(int argc, char** argv) {
  std::string rpcserver = "127.0.0.1:22110", address;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Position 0 makes rfind test the prefix only; 12 is the length of "--rpcserver=", as 13 is
    // that of "--miningaddr=".
    if (a.rfind("--rpcserver=", 0) == 0) rpcserver = a.substr(12);
    else if (a.rfind("--miningaddr=", 0) == 0) address = a.substr(13);
  }
  auto node = parse_host_port(rpcserver);
  if (!node || address.empty()) {
    warn("usage: ovrelminer --rpcserver=HOST:PORT --miningaddr=ADDRESS");
    return 2;
  }
  info("Ovrel miner (devnet stand-in), one CPU thread, paying " + address);
  const std::string id = "solo-" + std::to_string(getpid());
  Hasher hasher;
  std::uint64_t blocks = 0;
  bool connected = false;
  double rate = 0;
  for (int tick = 0;; ++tick) {
    auto answer = http_post(*node, "/miners", json{{"id", id}, {"address", address}, {"hashrate", rate}});
    if (!answer) {
      // Logged on the first pass or when a working connection drops, so an outage does not repeat
      // the line every two seconds.
      if (connected || tick == 0) warn("Error connecting to the node at " + rpcserver + ", retrying");
      connected = false;
    } else if (answer->status == 503) {
      if (connected || tick == 0) info("Waiting for the node to sync");
      connected = false;
    } else if (answer->status != 200) {
      warn("The node refused to mine: " + answer->body.value("detail", answer->body.dump()));
      return 1;
    } else {
      if (!connected) info("Connected to the node at " + rpcserver + ", mining");
      connected = true;
      const std::uint64_t now_blocks = answer->body.value("blocks", std::uint64_t{0});
      // The node's total is compared, not a local count: going from 3 to 5 between two posts logs
      // one line, with 5.
      if (now_blocks > blocks) info("Found block! Total blocks found: " + std::to_string(now_blocks));
      blocks = now_blocks;
    }
    // Without a node ready to take the work, hashing pauses until a later pass gets a 200.
    hasher.set_running(connected);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    rate = hasher.take_rate();
    if (connected) info("Current hash rate is " + rate_text(rate, "hash/s", true));
  }
}
