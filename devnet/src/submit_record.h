#pragma once
// Reads the explorer's submit record (the JSON a wallet posts) into a transaction, or says what is
// malformed. Pure: no ledger, no I/O.
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "tx.h"

namespace devnet {

std::variant<Tx, std::string> parse_submit(const nlohmann::json& body);

// A whole number that fits `max`, written as a JSON number or as decimal text; nothing otherwise.
std::optional<std::uint64_t> read_uint(const nlohmann::json& v, std::uint64_t max);

}  // namespace devnet
