// Stand-in for the stratum bridge on the devnet. Reads config.yaml from its working folder,
// takes rigs (ovrel-rig) on the stratum port, passes their work to the node's RPC so that blocks
// pay each rig's address, and prints the statistics table with the rigs and their shares.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>

#include "common.h"

using namespace standin;
using nlohmann::json;

namespace {

// One connected rig. hashrate is the figure from its last readable share line, not a measurement;
// blocks is the total the node last reported; since_ms is the login time behind the uptime column.
struct Rig {
  std::string worker, address;
  double hashrate = 0;
  std::uint64_t shares = 0, blocks = 0, since_ms = 0;
};

// Guards rigs, which the connection threads, the forwarding loop and print_table all touch.
std::mutex rigs_mu;
// Keys are numbers from the accept loop rather than descriptors, which the system reuses after
// close, so a late lookup cannot land on another rig.
std::map<int, Rig> rigs;  // by connection

std::map<std::string, std::string> read_config(const std::string& path) {
  std::map<std::string, std::string> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first colon followed by a space, so "stratum_port: :5555" gives the value
    // ":5555". Other lines are skipped, and a repeated key keeps its last value.
    auto colon = line.find(": ");
    if (colon != std::string::npos) out[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return out;
}

bool send_line(int fd, const std::string& line) {
  std::string s = line + "\n";
  // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE would end
  // the whole bridge.
  return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
}

// Runs on its own thread for the life of one connection. A receive can end mid-line or hold
// several lines, so bytes gather in buf and only whole lines are handled. A closed connection and
// a refused login lead to the same cleanup, which removes the table entry and closes fd.
void serve_rig(int fd, int conn) {
  std::string buf;
  char chunk[512];
  while (true) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    buf.append(chunk, static_cast<std::size_t>(n));
    std::size_t nl;
    while ((nl = buf.find('\n')) != std::string::npos) {
      std::string line = buf.substr(0, nl);
      buf.erase(0, nl + 1);
      if (line.rfind("login ", 0) == 0) {
        std::string worker = line.substr(6);
        auto dot = worker.rfind('.');
        if (worker.rfind("ovrel:", 0) != 0 || dot == std::string::npos || dot + 1 == worker.size()) {
          send_line(fd, "error worker name must be ADDRESS.NAME");
          info("refused a rig with worker name " + worker);
          goto done;
        }
        std::lock_guard lock(rigs_mu);
        // The last dot splits address from name, so "ovrel:abc.rig1" is paid at "ovrel:abc".
        // Another login on the same connection replaces the entry and its counters restart at 0.
        rigs[conn] = Rig{worker, worker.substr(0, dot), 0, 0, 0, now_ms()};
        send_line(fd, "ok");
        info("rig connected: " + worker);
      } else if (line.rfind("share ", 0) == 0) {
        std::lock_guard lock(rigs_mu);
        auto it = rigs.find(conn);
        // A share before a login has no entry and is ignored.
        if (it == rigs.end()) continue;
        it->second.shares += 1;
        // An unreadable rate keeps the previous one; the share still counts.
        try {
          it->second.hashrate = std::stod(line.substr(6));
        } catch (...) {
        }
      }
    }
  }
done:
  {
    std::lock_guard lock(rigs_mu);
    auto it = rigs.find(conn);
    if (it != rigs.end()) info("rig disconnected: " + it->second.worker);
    rigs.erase(conn);
  }
  ::close(fd);
}

std::string cell(const std::string& s, std::size_t width, bool right) {
  if (s.size() >= width) return s;
  return right ? std::string(width - s.size(), ' ') + s : s + std::string(width - s.size(), ' ');
}

// Needs a dot in w, which the login check guarantees; without one the last substr would throw.
// "ovrel:qrabcdefghijklmnop.rig1" becomes "ovrel:qrabcd...mnop.rig1".
std::string short_worker(const std::string& w) {
  auto dot = w.rfind('.');
  std::string addr = w.substr(0, dot);
  if (addr.size() > 18) addr = addr.substr(0, 12) + "..." + addr.substr(addr.size() - 4);
  return addr + w.substr(dot);
}

// 3725000 ms is 3725 seconds and prints as 1:02:05; hours are not wrapped into days.
std::string uptime(std::uint64_t ms) {
  const std::uint64_t s = ms / 1000;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
  return buf;
}

void print_table() {
  std::lock_guard lock(rigs_mu);
  const std::string frame(84, '=');
  std::printf("%s\n", frame.c_str());
  // One space between each rate's "/s" and the bar: the app finds rows by that.
  std::printf("  %s|%s |%s |%s |%s\n", cell("worker name", 28, false).c_str(), cell("avg hashrate", 13, true).c_str(),
              cell("acc/stl/inv", 12, true).c_str(), cell("blocks", 7, true).c_str(), "  uptime");
  std::printf("%s\n", std::string(84, '-').c_str());
  double total = 0;
  std::uint64_t shares = 0, blocks = 0;
  for (const auto& [conn, r] : rigs) {
    total += r.hashrate;
    shares += r.shares;
    blocks += r.blocks;
    std::printf("  %s|%s |%s |%s | %s\n", cell(short_worker(r.worker), 28, false).c_str(),
                cell(rate_text(r.hashrate, "H/s", false), 13, true).c_str(),
                cell(std::to_string(r.shares) + "/0/0", 12, true).c_str(), cell(std::to_string(r.blocks), 7, true).c_str(),
                uptime(now_ms() - r.since_ms).c_str());
  }
  std::printf("  %s|%s |%s |%s |\n", cell("", 28, false).c_str(), cell(rate_text(total, "H/s", false), 13, true).c_str(),
              cell(std::to_string(shares) + "/0/0", 12, true).c_str(), cell(std::to_string(blocks), 7, true).c_str());
  std::printf("%s\n", frame.c_str());
  std::fflush(stdout);
}

}  // namespace

int main() {
  auto cfg = read_config("config.yaml");
  if (cfg.empty()) {
    warn("config.yaml not found or empty in the working folder");
    return 1;
  }
  // A missing key yields an empty string here, which parse_host_port refuses for want of a colon.
  // Only the port of stratum_port is used below.
  auto listen_at = parse_host_port(cfg["stratum_port"]);
  auto node = parse_host_port(cfg["ovreld_address"]);
  const bool stats = cfg["print_stats"] == "true";
  if (!listen_at || !node) {
    warn("config.yaml needs stratum_port and ovreld_address");
    return 1;
  }
  int srv = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  // Lets a restarted bridge bind while old connections on the port linger in TIME_WAIT.
  setsockopt(srv, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(listen_at->port));
  // Rigs on the devnet are simulated on this machine: loopback only.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(srv, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(srv, 16) != 0) {
    warn("cannot listen for rigs on port " + std::to_string(listen_at->port));
    return 1;
  }
  info("Stratum bridge (devnet stand-in) listening for rigs on 127.0.0.1:" + std::to_string(listen_at->port) +
       ", node at " + cfg["ovreld_address"]);
  std::thread([srv] {
    for (int conn = 1;; ++conn) {
      int fd = ::accept4(srv, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::thread(serve_rig, fd, conn).detach();
    }
  }).detach();

  bool node_ok = true;
  for (int tick = 1;; ++tick) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // A copy lets the slow HTTP calls run without the lock, so logins, shares and disconnects are
    // not held up.
    std::map<int, Rig> snapshot;
    {
      std::lock_guard lock(rigs_mu);
      snapshot = rigs;
    }
    for (const auto& [conn, r] : snapshot) {
      auto answer = http_post(*node, "/miners", json{{"id", "rig-" + r.worker}, {"address", r.address}, {"hashrate", r.hashrate}});
      if (!answer || answer->status != 200) {
        // Warns only on the first failure after a success; the flag is shared by all rigs.
        if (node_ok) warn("cannot pass work to the node at " + cfg["ovreld_address"] + "; is it running and synced?");
        node_ok = false;
        continue;
      }
      node_ok = true;
      std::lock_guard lock(rigs_mu);
      auto it = rigs.find(conn);
      // The rig may have left during the call.
      if (it == rigs.end()) continue;
      const std::uint64_t blocks = answer->body.value("blocks", std::uint64_t{0});
      // The answer is a running total, so a jump from 3 to 5 logs one line.
      if (blocks > it->second.blocks) info("block found by " + it->second.worker);
      it->second.blocks = blocks;
    }
    // Each tick sleeps 2 seconds, so the table comes about every 6 seconds plus the time the calls
    // take.
    if (stats && tick % 3 == 0) print_table();
  }
}
