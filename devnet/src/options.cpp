/*
 * Turns the command line into Options, or into error text at the first bad argument. Arguments are
 * read strictly in flag and value pairs; a repeated flag overwrites the earlier value, except
 * --fund, which adds to a list in the order given.
 */
#include "options.h"

#include <charconv>

namespace devnet {

namespace {

template <typename T>
bool number(const std::string& text, T& out, T max) {
  T n{};
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops quietly at the first character it cannot use, so the end check is what
  // refuses "80x". A value too big for T shows up in err. out is written only on success, so a
  // refused number leaves the default alone.
  if (text.empty() || err != std::errc() || end != text.data() + text.size() || n > max) return false;
  out = n;
  return true;
}

}  // namespace

std::variant<Options, std::string> parse_options(const std::vector<std::string>& args) {
  Options o;
  bool have_data = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (i + 1 >= args.size()) return flag + " needs a value";
    const std::string& value = args[++i];
    if (flag == "--data") {
      if (value.empty()) return "--data needs a folder";
      o.data_dir = value;
      have_data = true;
    } else if (flag == "--port" || flag == "--runner-port") {
      int& port = flag == "--port" ? o.port : o.runner_port;
      if (!number(value, port, 65535)) return flag + " takes a port number from 0 to 65535, not " + value;
    } else if (flag == "--block-ms") {
      if (!number(value, o.block_ms, std::uint64_t{3'600'000}) || o.block_ms < 10)
        return "--block-ms takes milliseconds from 10 to 3600000, not " + value;
    } else if (flag == "--fund") {
      // Splits at the last equals sign, and an empty address is refused.
      auto eq = value.rfind('=');
      std::uint64_t velk = 0;
      if (eq == std::string::npos || eq == 0 ||
          !number(value.substr(eq + 1), velk, UINT64_MAX))
        return "--fund takes ADDRESS=VELK, not " + value;
      o.funds.emplace_back(value.substr(0, eq), velk);
    } else {
      return "unknown option " + flag;
    }
  }
  if (!have_data) return "--data is required";
  return o;
}

}  // namespace devnet
