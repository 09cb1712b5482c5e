// Stand-in for the node's control tool on the devnet: `ovrelctl -s HOST:PORT GetConnectedPeerInfo`
// prints one record per peer the node stand-in reports.
#include <iostream>

#include "common.h"

using namespace standin;

int main(int argc, char** argv) {
  std::string server = "127.0.0.1:22110", command;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-s" && i + 1 < argc) server = argv[++i];
    else command = a;
  }
  if (command != "GetConnectedPeerInfo") {
    std::cerr << "ovrelctl (devnet stand-in): only GetConnectedPeerInfo is known\n";
    return 2;
  }
  auto to = parse_host_port(server);
  auto peers = to ? http_get(*to, "/peers") : std::nullopt;
  if (!peers || !peers->body.is_array()) {
    std::cerr << "ovrelctl: cannot reach the node at " << server << "\n";
    return 1;
  }
  std::cout << nlohmann::json{{"infos", peers->body}}.dump(2) << "\n";
  return 0;
}
