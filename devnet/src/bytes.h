#pragma once
// Byte helpers shared by the ledger's hashing code: hex text and little-endian writers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devnet {

using Bytes = std::vector<std::uint8_t>;

std::string hex(const std::uint8_t* data, std::size_t len);
inline std::string hex(const Bytes& b) { return hex(b.data(), b.size()); }

// Either case in; nothing for odd lengths or non-hex characters.
std::optional<Bytes> unhex(std::string_view text);

// Appends little-endian integers and length-prefixed strings, the encodings of the signing hash.
class Writer {
 public:
  Writer& u8(std::uint8_t v) { buf_.push_back(v); return *this; }
  Writer& u16(std::uint16_t v) { return le(v, 2); }
  Writer& u32(std::uint32_t v) { return le(v, 4); }
  Writer& u64(std::uint64_t v) { return le(v, 8); }
  Writer& raw(const Bytes& b) { buf_.insert(buf_.end(), b.begin(), b.end()); return *this; }
  Writer& raw(const std::uint8_t* p, std::size_t n) { buf_.insert(buf_.end(), p, p + n); return *this; }
  Writer& var_bytes(const Bytes& b) { return u64(b.size()).raw(b); }
  const Bytes& bytes() const { return buf_; }

 private:
  Writer& le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) buf_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes buf_;
};

}  // namespace devnet
