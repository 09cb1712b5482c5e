#pragma once
// The explorer REST calls the wallet page makes, answered from a ledger. Pure: the server
// passes the request in and writes the reply out, so the routes are tested without sockets.
#include <map>
#include <string>

#include "ledger.h"

namespace devnet {

struct Reply {
  int status = 200;
  std::string body;  // JSON text
};

using Query = std::multimap<std::string, std::string>;

// `difficulty` comes from the miners the devnet hears from, not from the ledger.
Reply explorer_get(const Ledger& ledger, double difficulty, const std::string& path, const Query& query,
                   std::uint64_t now_ms);
Reply explorer_submit(Ledger& ledger, const std::string& body);

std::string percent_decode(const std::string& text);

}  // namespace devnet
