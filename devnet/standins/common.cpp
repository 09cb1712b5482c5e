#include "common.h"

#include <httplib.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace standin {

using nlohmann::json;

void log(const char* level, const std::string& line) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  std::printf("%s.%03d [%s] %s\n", stamp, ms, level, line.c_str());
  std::fflush(stdout);
}

std::optional<HostPort> parse_host_port(const std::string& text) {
  auto colon = text.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string host = text.substr(0, colon);
  if (host.empty() || host == "localhost" || host == "0.0.0.0") host = "127.0.0.1";
  try {
    std::size_t used = 0;
    int port = std::stoi(text.substr(colon + 1), &used);
    // stoi stops at the first character that is no digit, so used must reach the end of the text:
    // "80x" is refused. Missing digits or a number too big for int throw and end in the same empty
    // result.
    if (used != text.size() - colon - 1 || port <= 0 || port > 65535) return std::nullopt;
    return HostPort{host, port};
  } catch (...) {
    return std::nullopt;
  }
}

namespace {

std::optional<HttpAnswer> answer_of(const httplib::Result& r) {
  if (!r) return std::nullopt;
  json body = json::parse(r->body, nullptr, false);
  if (body.is_discarded()) return std::nullopt;
  return HttpAnswer{r->status, std::move(body)};
}

httplib::Client client(const HostPort& to) {
  httplib::Client c(to.host, to.port);
  c.set_connection_timeout(2);
  c.set_read_timeout(5);
  return c;
}

}  // namespace

std::optional<HttpAnswer> http_get(const HostPort& to, const std::string& path) {
  auto c = client(to);
  return answer_of(c.Get(path));
}

std::optional<HttpAnswer> http_post(const HostPort& to, const std::string& path, const json& body) {
  auto c = client(to);
  return answer_of(c.Post(path, body.dump(), "application/json"));
}

std::optional<HostPort> devnet_from_env() {
  const char* url = std::getenv("OVREL_DEVNET_URL");
  if (!url) return std::nullopt;
  std::string s = url;
  if (s.rfind("http://", 0) == 0) s = s.substr(7);
  while (!s.empty() && s.back() == '/') s.pop_back();
  return parse_host_port(s);
}

Hasher::Hasher() : last_ns_(std::chrono::steady_clock::now().time_since_epoch().count()) {
  if (sodium_init() < 0) std::abort();
  thread_ = std::thread([this] { loop(); });
}

Hasher::~Hasher() {
  // The loop looks at this flag between batches or after a 100 ms pause, so join returns soon
  // after. Destroying a thread that was not joined would terminate the process.
  stop_ = true;
  thread_.join();
}

void Hasher::loop() {
  // Only this thread: the process's other threads keep answering at normal priority.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
  // Bytes 0 to 47 are random, 48 to 63 take the feedback from each hash and 72 to 79 hold the
  // nonce, low byte first. The mask 15 keeps the feedback index at 63 or less, clear of the nonce.
  unsigned char header[80] = {0};
  randombytes_buf(header, 48);
  unsigned char out[32];
  std::uint64_t nonce = 0;
  while (!stop_) {
    if (!running_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    for (int i = 0; i < 4096; ++i) {
      ++nonce;
      for (int b = 0; b < 8; ++b) header[72 + b] = static_cast<unsigned char>(nonce >> (8 * b));
      crypto_generichash(out, sizeof out, header, sizeof header, nullptr, 0);
      header[48 + (out[0] & 15)] ^= out[1];  // keep the compiler from skipping the work
    }
    hashes_ += 4096;
  }
}

// For one calling thread only, as the last_ fields are plain members. 49152 new hashes over 3
// seconds give 16384; two calls at the same instant give 0 instead of a division by zero.
double Hasher::take_rate() {
  const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::uint64_t h = hashes_.load();
  const double secs = static_cast<double>(now - last_ns_) / 1e9;
  const double rate = secs > 0 ? static_cast<double>(h - last_hashes_) / secs : 0;
  last_ns_ = now;
  last_hashes_ = h;
  return rate;
}

std::string rate_text(double v, const char* suffix, bool space) {
  static const char* prefixes[] = {"", "K", "M", "G", "T", "P"};
  int i = 0;
  // 1234567 is divided twice and prints as "1.23 Mh/s" with the suffix h/s and a space; past P the
  // number just grows.
  while (v >= 1000 && i < 5) {
    v /= 1000;
    ++i;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f%s%s%s", v, space ? " " : "", prefixes[i], suffix);
  return buf;
}

}  // namespace standin
