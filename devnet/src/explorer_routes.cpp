/*
 * Maps request paths to ledger queries and wraps the results as JSON replies. A path is split into
 * decoded segments, and both their number and their fixed words must match a route; whatever
 * matches none ends in a 404. Address routes first reduce the text to its key and rebuild the
 * address from it, because the ledger looks accounts up by exact text. Submitting is the one call
 * here that changes the ledger.
 */
#include "explorer_routes.h"

#include <charconv>

#include "address.h"

namespace devnet {

using nlohmann::json;

namespace {

Reply ok(const json& j) { return {200, j.dump()}; }
Reply fail(int status, const std::string& detail) { return {status, json{{"detail", detail}}.dump()}; }

// Unusable text counts as absent: "12x", "-1", an empty value or a number too large for the type
// gives the fallback. A valid number is cut to the maximum, so limit=900 becomes 500.
std::size_t query_number(const Query& q, const char* name, std::size_t fallback, std::size_t max) {
  auto it = q.find(name);
  if (it == q.end()) return fallback;
  std::size_t n = 0;
  const std::string& s = it->second;
  auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (err != std::errc() || end != s.data() + s.size()) return fallback;
  return n > max ? max : n;
}

// Empty segments are skipped, so "/info//blockdag/" gives two parts. Splitting comes before
// decoding, which keeps an encoded slash inside its segment.
std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(percent_decode(path.substr(start, slash - start)));
    start = slash + 1;
  }
  return parts;
}

}  // namespace

std::string percent_decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound makes sure two characters follow the percent sign. If they are not hex digits, the
    // sign is copied as it stands and reading goes on with the next character.
    if (text[i] == '%' && i + 2 < text.size()) {
      if (auto byte = unhex(std::string_view(text).substr(i + 1, 2))) {
        out.push_back(static_cast<char>((*byte)[0]));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

Reply explorer_get(const Ledger& ledger, double difficulty, const std::string& path, const Query& query,
                   std::uint64_t now_ms) {
  const auto parts = split_path(path);
  if (parts.size() == 2 && parts[0] == "info" && parts[1] == "blockdag") {
    // The ledger is a single chain, so the header count equals the block count and the tip is also
    // the sole virtual parent.
    return ok({{"networkName", kNetworkName},
               {"blockCount", ledger.block_count()},
               {"headerCount", ledger.block_count()},
               {"tipHashes", json::array({ledger.tip_hash()})},
               {"virtualParentHashes", json::array({ledger.tip_hash()})},
               {"difficulty", difficulty},
               {"pastMedianTime", now_ms},
               {"virtualDaaScore", ledger.virtual_daa()}});
  }
  if (parts.size() == 2 && parts[0] == "info" && parts[1] == "virtual-chain-blue-score")
    return ok({{"blueScore", ledger.blue_score()}});
  if (parts.size() == 2 && parts[0] == "transactions") {
    json rec = ledger.transaction(parts[1]);
    return rec.is_null() ? fail(404, "transaction not found") : ok(rec);
  }
  if (parts.size() == 3 && parts[0] == "addresses") {
    const std::string& addr = parts[1];
    auto key = standard_key(addr);
    if (!key) return fail(400, "invalid address: " + addr);
    // Every spelling of an address (any letter case) is the same account.
    const std::string canonical = address_of_key(*key);
    if (parts[2] == "balance") return ok({{"address", canonical}, {"balance", ledger.balance(canonical)}});
    if (parts[2] == "utxos") return ok(ledger.utxos(canonical));
    if (parts[2] == "full-transactions") {
      // The offset has no upper limit, since one past the end simply gives an empty list.
      return ok(ledger.history(canonical, query_number(query, "limit", 50, 500),
                               query_number(query, "offset", 0, SIZE_MAX)));
    }
  }
  return fail(404, "not found");
}

Reply explorer_submit(Ledger& ledger, const std::string& body) {
  // With exceptions off, bad JSON comes back as a discarded value, which is turned into a 400
  // instead of a throw.
  json parsed = json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return fail(400, "malformed transaction: the body is not JSON");
  auto result = ledger.submit(parsed);
  if (auto* r = std::get_if<Rejected>(&result)) return fail(400, r->detail);
  return ok({{"transactionId", std::get<std::string>(result)}});
}

}  // namespace devnet
