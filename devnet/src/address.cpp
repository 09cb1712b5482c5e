/*
 * Turns keys into address text and script bytes, and back. Encoding puts a version byte before the
 * payload, regroups the bytes into 5-bit symbols and appends eight checksum symbols computed over
 * prefix and data; decoding runs the same steps backwards and gives up at the first mismatch. The
 * key helpers sit on top and accept just one shape each, so a value they return has been checked
 * for prefix, version and length.
 */
#include "address.h"

#include <algorithm>
#include <cctype>

namespace devnet {
namespace {

constexpr std::string_view kAlphabet = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr std::uint64_t kGenerators[5] = {0x98f2bc8e61, 0x79b76d99e2, 0xf33e5fb3c4, 0xae2eabe2a8,
                                          0x1e4f43e470};

using Values = std::vector<std::uint8_t>;

// Keeps a 40-bit remainder: each step shifts in one 5-bit value, and the five bits pushed out at
// the top choose which generators to fold back in.
std::uint64_t poly_mod(const Values& values) {
  std::uint64_t c = 1;
  for (std::uint8_t x : values) {
    std::uint64_t top = c >> 35;
    c = ((c & 0x07ffffffffULL) << 5) ^ x;
    for (int i = 0; i < 5; ++i)
      if (top >> i & 1) c ^= kGenerators[i];
  }
  return c ^ 1;
}

// The low five bits are the same for both letter cases: 'o' and 'O' each give 15.
Values prefix_values(std::string_view prefix) {
  Values out;
  for (char ch : prefix) out.push_back(static_cast<std::uint8_t>(ch) & 31);
  out.push_back(0);  // the colon
  return out;
}

// Collects bits in acc and emits them in groups of `to`, high bits first. From 8 to 5 with
// padding, the byte 0xff gives 31 and then 28, the last three ones filled up with two zeros.
// Without padding, leftover bits are dropped.
Values regroup(const Bytes& in, int from, int to, bool pad) {
  Values out;
  std::uint32_t acc = 0;
  int bits = 0;
  const std::uint32_t mask = (1u << to) - 1;
  for (std::uint8_t v : in) {
    acc = (acc << from) | v;
    bits += from;
    while (bits >= to) {
      bits -= to;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & mask));
    }
  }
  if (pad && bits > 0) out.push_back(static_cast<std::uint8_t>((acc << (to - bits)) & mask));
  return out;
}

}  // namespace

std::string encode_address(std::string_view prefix, const Bytes& payload, std::uint8_t version) {
  Bytes raw{version};
  raw.insert(raw.end(), payload.begin(), payload.end());
  Values data = regroup(raw, 8, 5, true);
  Values all = prefix_values(prefix);
  all.insert(all.end(), data.begin(), data.end());
  // Eight zeros hold the place of the checksum, 8 x 5 = 40 bits, so that it can be checked in that
  // position later.
  all.insert(all.end(), 8, 0);
  std::uint64_t pm = poly_mod(all);
  std::string out(prefix);
  out.push_back(':');
  for (std::uint8_t v : data) out.push_back(kAlphabet[v]);
  for (int i = 0; i < 8; ++i) out.push_back(kAlphabet[(pm >> (5 * (7 - i))) & 31]);
  return out;
}

std::optional<Address> decode_address(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto colon = lower.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  std::string prefix = lower.substr(0, colon);
  Values data;
  for (char ch : lower.substr(colon + 1)) {
    auto pos = kAlphabet.find(ch);
    if (pos == std::string_view::npos) return std::nullopt;
    data.push_back(static_cast<std::uint8_t>(pos));
  }
  if (data.size() < 8) return std::nullopt;
  Values all = prefix_values(prefix);
  all.insert(all.end(), data.begin(), data.end());
  // The checksum symbols are still part of the data here; a matching text leaves a remainder of
  // exactly 0.
  if (poly_mod(all) != 0) return std::nullopt;
  Bytes bytes = regroup(Values(data.begin(), data.end() - 8), 5, 8, false);
  // One byte is needed for the version; a data part of a single symbol has only five bits and
  // yields none.
  if (bytes.empty()) return std::nullopt;
  return Address{prefix, bytes[0], Bytes(bytes.begin() + 1, bytes.end())};
}

std::optional<Bytes> standard_key(std::string_view text) {
  auto a = decode_address(text);
  if (!a || a->prefix != "ovrel" || a->version != 0 || a->payload.size() != 32) return std::nullopt;
  return a->payload;
}

// The length byte is fixed at 0x20, so the key must be 32 bytes; the script is then 34 bytes long,
// as p2pk_key expects.
Bytes p2pk_script(const Bytes& key) {
  Bytes s{0x20};
  s.insert(s.end(), key.begin(), key.end());
  s.push_back(0xac);
  return s;
}

std::optional<Bytes> p2pk_key(std::uint16_t script_version, const Bytes& script) {
  if (script_version != 0 || script.size() != 34 || script[0] != 0x20 || script[33] != 0xac)
    return std::nullopt;
  return Bytes(script.begin() + 1, script.end() - 1);
}

std::string address_of_key(const Bytes& key) { return encode_address("ovrel", key, 0); }

}  // namespace devnet
