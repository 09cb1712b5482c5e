// A simulated mining rig for the devnet: connects to the stratum bridge as ADDRESS.NAME and sends a
// share every second at a made-up rate (an ASIC's, not this machine's: it does no hashing).
//   ovrel-rig --worker ovrel:...rig1 [--stratum 127.0.0.1:5555] [--ghs 1.2]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

#include "common.h"

using namespace standin;

int main(int argc, char** argv) {
  std::string stratum = "127.0.0.1:5555", worker;
  double ghs = 1.2;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--stratum") stratum = argv[i + 1];
    else if (a == "--worker") worker = argv[i + 1];
    else if (a == "--ghs") ghs = std::atof(argv[i + 1]);
  }
  auto to = parse_host_port(stratum);
  if (!to || worker.empty() || ghs <= 0) {
    warn("usage: ovrel-rig --worker ADDRESS.NAME [--stratum HOST:PORT] [--ghs RATE]");
    return 2;
  }
  std::mt19937 rng(std::random_device{}());
  std::uniform_real_distribution<double> jitter(0.95, 1.05);
  while (true) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(to->port));
    inet_pton(AF_INET, to->host.c_str(), &addr.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      warn("cannot reach the bridge at " + stratum + ", retrying");
      ::close(fd);
      std::this_thread::sleep_for(std::chrono::seconds(2));
      continue;
    }
    info("connected to " + stratum + " as " + worker);
    std::string line = "login " + worker + "\n";
    bool ok = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) > 0;
    while (ok) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      line = "share " + std::to_string(ghs * 1e9 * jitter(rng)) + "\n";
      ok = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) > 0;
    }
    warn("lost the bridge, reconnecting");
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
}
