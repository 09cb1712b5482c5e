// Stand-in for a pool-mining engine on the devnet: whatever its arguments, it hashes on one
// low-priority thread and prints its speed the way pool engines do. It pays nobody.
#include "common.h"

using namespace standin;

int main(int argc, char** argv) {
  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string(i > 1 ? " " : "") + argv[i];
  info("Pool engine (devnet stand-in) started with: " + args);
  Hasher hasher;
  hasher.set_running(true);
  while (true) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::string rate = rate_text(hasher.take_rate(), "h/s", true);
    info("Average Speed (15s): " + rate);
  }
}
