#pragma once
// The coin's text addresses: prefix, colon, 5-bit data part with a 40-bit BCH checksum.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bytes.h"

namespace devnet {

struct Address {
  std::string prefix;
  std::uint8_t version = 0;
  Bytes payload;
};

std::string encode_address(std::string_view prefix, const Bytes& payload, std::uint8_t version = 0);

// Accepts either case; nothing when the text has no prefix, a foreign character or a bad checksum.
std::optional<Address> decode_address(std::string_view text);

// The 32-byte key of a standard address ("ovrel", version 0, 32-byte payload), else nothing.
std::optional<Bytes> standard_key(std::string_view text);

// The pay-to-public-key script of a 32-byte x-only key, and the key back out of such a script.
Bytes p2pk_script(const Bytes& key);
std::optional<Bytes> p2pk_key(std::uint16_t script_version, const Bytes& script);

std::string address_of_key(const Bytes& key);

}  // namespace devnet
