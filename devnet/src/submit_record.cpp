/*
 * Turns a posted JSON body into a Tx in one pass, stopping at the first field that does not fit.
 * parse_submit reads the record's single fields, then the inputs, then the outputs; the helpers
 * look members up, check number ranges and decode hex, while parse_submit words the error and adds
 * the position of a bad input or output. Only shape and ranges are checked here: signatures, coins
 * and sums play no part.
 */
#include "submit_record.h"

#include <limits>

namespace devnet {

using nlohmann::json;

std::optional<std::uint64_t> read_uint(const json& v, std::uint64_t max) {
  std::uint64_t n = 0;
  if (v.is_number_unsigned()) {
    n = v.get<std::uint64_t>();
  } else if (v.is_number_integer()) {
    // Signed values are checked before the cast, as -1 would otherwise turn into
    // 18446744073709551615.
    if (v.get<std::int64_t>() < 0) return std::nullopt;
    n = static_cast<std::uint64_t>(v.get<std::int64_t>());
  } else if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    // The largest 64-bit value has 20 digits; longer text is refused even if it is only padded
    // with zeros.
    if (s.empty() || s.size() > 20) return std::nullopt;
    for (char c : s) {
      if (c < '0' || c > '9') return std::nullopt;
      std::uint64_t d = static_cast<std::uint64_t>(c - '0');
      // Tests before multiplying, since unsigned overflow wraps silently. With n at
      // 1844674407370955161 a last digit 5 gives exactly the maximum and passes, while for 6 the
      // limit falls to 1844674407370955160 and the text is refused.
      if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
      n = n * 10 + d;
    }
  } else {
    // Floats included: a rounded amount is never taken as if it were exact.
    return std::nullopt;
  }
  if (n > max) return std::nullopt;
  return n;
}

namespace {

constexpr std::uint64_t kU64 = std::numeric_limits<std::uint64_t>::max();

// Null for a non-object as well as for a missing name, so nested lookups need no type check of
// their own. The pointer refers into obj and is good only while obj lives.
const json* member(const json& obj, const char* name) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(name);
  return it == obj.end() ? nullptr : &*it;
}

// max must fit T, because the cast would cut off higher bits. A missing optional member writes 0
// over whatever default out held; one present as JSON null is refused, not treated as missing.
template <typename T>
bool uint_member(const json& obj, const char* name, T& out, std::uint64_t max, bool required = true) {
  const json* v = member(obj, name);
  if (!v) {
    if (required) return false;
    out = 0;
    return true;
  }
  auto n = read_uint(*v, max);
  if (!n) return false;
  out = static_cast<T>(*n);
  return true;
}

std::optional<Bytes> hex_member(const json& obj, const char* name) {
  const json* v = member(obj, name);
  if (!v || !v->is_string()) return std::nullopt;
  return unhex(v->get_ref<const std::string&>());
}

}  // namespace

std::variant<Tx, std::string> parse_submit(const json& body) {
  const json* t = member(body, "transaction");
  if (!t || !t->is_object()) return "malformed transaction: no transaction record";
  Tx tx;
  if (!uint_member(*t, "version", tx.version, 0xffff, false)) return "malformed transaction: version";
  if (!uint_member(*t, "lockTime", tx.lock_time, kU64, false)) return "malformed transaction: lockTime";
  if (!uint_member(*t, "gas", tx.gas, kU64, false)) return "malformed transaction: gas";
  if (member(*t, "subnetworkId")) {
    auto id = hex_member(*t, "subnetworkId");
    if (!id || id->size() != 20) return "malformed transaction: subnetworkId";
    std::copy(id->begin(), id->end(), tx.subnetwork_id.begin());
  }
  const json* ins = member(*t, "inputs");
  const json* outs = member(*t, "outputs");
  if (!ins || !ins->is_array()) return "malformed transaction: inputs";
  if (!outs || !outs->is_array()) return "malformed transaction: outputs";
  for (std::size_t i = 0; i < ins->size(); ++i) {
    const json& in = (*ins)[i];
    const std::string where = "malformed transaction: input " + std::to_string(i);
    TxInput input;
    const json* op = member(in, "previousOutpoint");
    if (!op) return where + " has no previousOutpoint";
    auto id = hex_member(*op, "transactionId");
    if (!id || id->size() != 32) return where + " has a bad transactionId";
    input.prev.tx_id = *id;
    if (!uint_member(*op, "index", input.prev.index, 0xffffffff)) return where + " has a bad index";
    auto sig = hex_member(in, "signatureScript");
    if (!sig) return where + " has a bad signatureScript";
    input.signature_script = *sig;
    if (!uint_member(in, "sequence", input.sequence, kU64, false)) return where + " has a bad sequence";
    input.sig_op_count = 1;
    if (!uint_member(in, "sigOpCount", input.sig_op_count, 0xff, false)) return where + " has a bad sigOpCount";
    // uint_member wrote 0 if the member was absent, so the default of 1 has to be put back
    // afterwards. An explicit 0 stays 0.
    if (!member(in, "sigOpCount")) input.sig_op_count = 1;
    tx.inputs.push_back(std::move(input));
  }
  for (std::size_t i = 0; i < outs->size(); ++i) {
    const json& out = (*outs)[i];
    const std::string where = "malformed transaction: output " + std::to_string(i);
    TxOutput output;
    if (!uint_member(out, "amount", output.amount, kU64)) return where + " has a bad amount";
    const json* spk = member(out, "scriptPublicKey");
    if (!spk) return where + " has no scriptPublicKey";
    if (!uint_member(*spk, "version", output.script_version, 0xffff, false))
      return where + " has a bad script version";
    auto script = hex_member(*spk, "scriptPublicKey");
    if (!script) return where + " has a bad script";
    output.script = *script;
    tx.outputs.push_back(std::move(output));
  }
  return tx;
}

}  // namespace devnet
