#pragma once
// Transactions as the network signs them: the signing hash of an input, Schnorr verification and
// the transaction id. Computed here independently of the page's JavaScript, so each checks the other.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"

namespace devnet {

struct Outpoint {
  Bytes tx_id;  // 32 bytes, in the order of its hex text
  std::uint32_t index = 0;
  bool operator<(const Outpoint& o) const {
    return tx_id != o.tx_id ? tx_id < o.tx_id : index < o.index;
  }
  bool operator==(const Outpoint& o) const = default;
  std::string text() const;  // "<hex id>:<index>"
};

struct TxInput {
  Outpoint prev;
  Bytes signature_script;
  std::uint64_t sequence = 0;
  std::uint8_t sig_op_count = 1;
};

struct TxOutput {
  std::uint64_t amount = 0;
  std::uint16_t script_version = 0;
  Bytes script;
};

struct Tx {
  std::uint16_t version = 0;
  std::vector<TxInput> inputs;
  std::vector<TxOutput> outputs;
  std::uint64_t lock_time = 0;
  std::array<std::uint8_t, 20> subnetwork_id{};
  std::uint64_t gas = 0;
};

// What the signer of an input commits to about the coin it spends.
struct SpentCoin {
  std::uint64_t amount = 0;
  std::uint16_t script_version = 0;
  Bytes script;
};

// Keyed BLAKE2b-256 ("TransactionSigningHash").
Bytes signing_hash_of(const Bytes& data);

// The bytes hashed for input `index` (all inputs and outputs signed), and their hash.
Bytes sighash_data(const Tx& tx, std::size_t index, const SpentCoin& spent);
Bytes sighash(const Tx& tx, std::size_t index, const SpentCoin& spent);

// BIP340 verification of a 64-byte signature of a 32-byte message under an x-only key.
bool schnorr_verify(const Bytes& sig64, const Bytes& msg32, const Bytes& xonly_key);

// The id of a transaction: keyed BLAKE2b-256 ("TransactionID") of everything but the signatures,
// so a re-signed payment keeps its id.
Bytes transaction_id(const Tx& tx);

// Keyed BLAKE2b-256 under any key, for ids the devnet makes up (blocks, coinbase payments).
Bytes keyed_hash(const std::string& key, const Bytes& data);

}  // namespace devnet
