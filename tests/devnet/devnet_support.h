#pragma once
// Keys, a C++ signer and the page's own signer (run in Node) for the devnet's tests.
#include <secp256k1.h>
#include <secp256k1_extrakeys.h>
#include <secp256k1_schnorrsig.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "address.h"
#include "bytes.h"
#include "ledger.h"
#include "submit_record.h"
#include "tx.h"

namespace devnet::testing {

using nlohmann::json;

inline secp256k1_context* ctx() {
  static secp256k1_context* c = secp256k1_context_create(SECP256K1_CONTEXT_SIGN | SECP256K1_CONTEXT_VERIFY);
  return c;
}

// A private key whose last bytes are `n`: fixed keys keep failures reproducible.
inline Bytes key_of(std::uint64_t n) {
  Bytes k(32, 0);
  for (int i = 0; i < 8; ++i) k[31 - i] = static_cast<std::uint8_t>(n >> (8 * i));
  return k;
}

inline Bytes xonly_of(const Bytes& priv) {
  secp256k1_keypair kp;
  if (!secp256k1_keypair_create(ctx(), &kp, priv.data())) throw std::runtime_error("bad key");
  secp256k1_xonly_pubkey pub;
  if (!secp256k1_keypair_xonly_pub(ctx(), &pub, nullptr, &kp)) throw std::runtime_error("bad key");
  Bytes out(32);
  secp256k1_xonly_pubkey_serialize(ctx(), out.data(), &pub);
  return out;
}

inline std::string address_of_priv(const Bytes& priv) { return address_of_key(xonly_of(priv)); }

// Signs every input of a submit record in C++ (keys in input order), for cases the page's builder
// would never produce, such as outputs above inputs.
inline json sign_in_cpp(json body, const Ledger& ledger, const std::vector<Bytes>& keys) {
  auto parsed = parse_submit(body);
  Tx tx = std::get<Tx>(parsed);
  for (std::size_t i = 0; i < tx.inputs.size(); ++i) {
    json coin;
    for (const auto& c : ledger.utxos(address_of_priv(keys[i])))
      if (c["outpoint"]["transactionId"] == hex(tx.inputs[i].prev.tx_id) &&
          c["outpoint"]["index"] == tx.inputs[i].prev.index)
        coin = c;
    SpentCoin spent{std::stoull(coin["utxoEntry"]["amount"].get<std::string>()), 0,
                    *unhex(coin["utxoEntry"]["scriptPublicKey"]["scriptPublicKey"].get<std::string>())};
    Bytes msg = sighash(tx, i, spent);
    secp256k1_keypair kp;
    if (!secp256k1_keypair_create(ctx(), &kp, keys[i].data())) throw std::runtime_error("bad key");
    Bytes sig(64);
    secp256k1_schnorrsig_sign32(ctx(), sig.data(), msg.data(), &kp, nullptr);
    Bytes script{0x41};
    script.insert(script.end(), sig.begin(), sig.end());
    script.push_back(0x01);
    body["transaction"]["inputs"][i]["signatureScript"] = hex(script);
  }
  return body;
}

// Runs the page's wallet core in Node to build and sign a payment. Returns its answer:
// { addresses, submit } or { addresses, error }.
inline json sign_with_page(const json& request) {
  char in_path[] = "/tmp/devnet-sign-XXXXXX";
  int fd = mkstemp(in_path);
  if (fd < 0) throw std::runtime_error("mkstemp");
  const std::string text = request.dump();
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) throw std::runtime_error("write");
  close(fd);
  const std::string cmd = std::string("'") + OVREL_NODE + "' '" + OVREL_SOURCE_DIR +
                          "/tests/fixtures/devnet/sign-payment.mjs' < " + in_path;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  std::string out;
  char buf[4096];
  std::size_t n;
  while (pipe && (n = fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
  pipe.reset();
  unlink(in_path);
  return json::parse(out);
}

}  // namespace devnet::testing
