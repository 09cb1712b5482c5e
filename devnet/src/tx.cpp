/*
 * Serialises transactions into fixed byte layouts, hashes them and checks Schnorr signatures.
 * sighash_data first condenses the inputs and outputs into four hashes through tx_hashes, then
 * adds the fields of the one input being signed; sighash hashes that into the 32 bytes
 * schnorr_verify can take as its message. transaction_id has its own layout and key. In both
 * layouts the order and width of the fields are part of the format, so a swap or a wider integer
 * changes the hash.
 */
#include "tx.h"

#include <secp256k1.h>
#include <secp256k1_extrakeys.h>
#include <secp256k1_schnorrsig.h>
#include <sodium.h>

#include <memory>

namespace devnet {

std::string Outpoint::text() const { return hex(tx_id) + ":" + std::to_string(index); }

// The key separates uses: the same bytes under another key give an unrelated hash, so a signing
// hash cannot stand in for a transaction id.
Bytes keyed_hash(const std::string& key, const Bytes& data) {
  Bytes out(32);
  crypto_generichash(out.data(), out.size(), data.data(), data.size(),
                     reinterpret_cast<const unsigned char*>(key.data()), key.size());
  return out;
}

Bytes signing_hash_of(const Bytes& data) { return keyed_hash("TransactionSigningHash", data); }

namespace {

void outpoint(Writer& w, const Outpoint& op) { w.raw(op.tx_id).u32(op.index); }

struct TxHashes {
  Bytes previous_outputs, sequences, sig_op_counts, outputs;
};

TxHashes tx_hashes(const Tx& tx) {
  Writer prev, seq, ops, outs;
  for (const auto& in : tx.inputs) {
    outpoint(prev, in.prev);
    seq.u64(in.sequence);
    ops.u8(in.sig_op_count);
  }
  for (const auto& o : tx.outputs) outs.u64(o.amount).u16(o.script_version).var_bytes(o.script);
  return {signing_hash_of(prev.bytes()), signing_hash_of(seq.bytes()), signing_hash_of(ops.bytes()),
          signing_hash_of(outs.bytes())};
}

}  // namespace

Bytes sighash_data(const Tx& tx, std::size_t index, const SpentCoin& spent) {
  const TxHashes h = tx_hashes(tx);
  const TxInput& in = tx.inputs.at(index);
  Writer w;
  w.u16(tx.version).raw(h.previous_outputs).raw(h.sequences).raw(h.sig_op_counts);
  outpoint(w, in.prev);
  // Amount and script come from the coin, not from the transaction, so a signature made for a
  // different amount or script does not verify.
  w.u16(spent.script_version)
      .var_bytes(spent.script)
      .u64(spent.amount)
      .u64(in.sequence)
      .u8(in.sig_op_count)
      .raw(h.outputs)
      .u64(tx.lock_time)
      .raw(tx.subnetwork_id.data(), tx.subnetwork_id.size())
      .u64(tx.gas)
      .raw(Bytes(32, 0))  // payload hash: native payments carry no payload
      .u8(1);             // sighash type: all inputs and outputs
  return w.bytes();
}

Bytes sighash(const Tx& tx, std::size_t index, const SpentCoin& spent) {
  return signing_hash_of(sighash_data(tx, index, spent));
}

bool schnorr_verify(const Bytes& sig64, const Bytes& msg32, const Bytes& xonly_key) {
  // The library reads fixed lengths from raw pointers, so shorter buffers would be read past their
  // end.
  if (sig64.size() != 64 || msg32.size() != 32 || xonly_key.size() != 32) return false;
  struct Destroy {
    void operator()(secp256k1_context* c) const { secp256k1_context_destroy(c); }
  };
  // Verification only reads the context, so every server thread may share it.
  static const std::unique_ptr<secp256k1_context, Destroy> ctx(secp256k1_context_create(SECP256K1_CONTEXT_VERIFY));
  secp256k1_xonly_pubkey key;
  // Not every 32-byte value is the x coordinate of a curve point; parsing refuses those that are
  // not.
  if (!secp256k1_xonly_pubkey_parse(ctx.get(), &key, xonly_key.data())) return false;
  return secp256k1_schnorrsig_verify(ctx.get(), sig64.data(), msg32.data(), msg32.size(), &key) == 1;
}

Bytes transaction_id(const Tx& tx) {
  Writer w;
  w.u16(tx.version).u64(tx.inputs.size());
  for (const auto& in : tx.inputs) {
    outpoint(w, in.prev);
    w.u64(in.sequence).u8(in.sig_op_count);
  }
  w.u64(tx.outputs.size());
  for (const auto& o : tx.outputs) w.u64(o.amount).u16(o.script_version).var_bytes(o.script);
  w.u64(tx.lock_time).raw(tx.subnetwork_id.data(), tx.subnetwork_id.size()).u64(tx.gas).var_bytes({});
  return keyed_hash("TransactionID", w.bytes());
}

}  // namespace devnet
