// The devnet's own address codec and signing hash, on the published vectors of the wallet core, so
// that the two implementations agree byte for byte.
#include <gtest/gtest.h>

#include "devnet_support.h"

namespace devnet {
namespace {

// Yields 1, 2, ..., n, so every byte differs from its neighbours and a swapped or dropped byte
// changes the result, which an all-zero key would hide.
Bytes counting(int n) {
  Bytes b;
  for (int i = 1; i <= n; ++i) b.push_back(static_cast<std::uint8_t>(i));
  return b;
}

TEST(Address, EncodesTheKnownVectors) {
  // A version byte of 0 and 32 zero bytes make 264 bits, padded to 53 groups of five; a zero group
  // is written 'q', and the last eight characters are the checksum.
  EXPECT_EQ(encode_address("ovrel", Bytes(32, 0)), "ovrel:" + std::string(53, 'q') + "9gn320gn");
  EXPECT_EQ(encode_address("ovrel", counting(32)),
            "ovrel:qqqsyqcyq5rqwzqfpg9scrgwpugpzysnzs23v9ccrydpk8qarc0jqrgmu950r");
}

TEST(Address, StandardKeyAcceptsOnlyOvrelVersionZeroWith32Bytes) {
  const std::string good = encode_address("ovrel", counting(32));
  std::string upper = good;
  // The inner cast matters because toupper is undefined for a negative char. The prefix is raised
  // too, so the whole address is in one case.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Each refused text breaks one rule: prefix, version, key length, checksum, alphabet ('b'
  // replaces the character at index 16, keeping the length), missing prefix, empty text.
  struct Case {
    std::string text;
    bool standard;
  } cases[] = {
      {good, true},
      {upper, true},
      {encode_address("other", counting(32)), false},
      {encode_address("ovrel", counting(32), 8), false},
      {encode_address("ovrel", counting(33)), false},
      {good.substr(0, good.size() - 1) + (good.back() == 'q' ? 'p' : 'q'), false},
      {"ovrel:" + good.substr(6, 10) + "b" + good.substr(17), false},
      {good.substr(6), false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto key = standard_key(c.text);
    EXPECT_EQ(key.has_value(), c.standard) << c.text;
    if (key) {
      EXPECT_EQ(*key, counting(32));
    }
  }
}

TEST(Sighash, MatchesTheWalletCoreVector) {
  Tx tx;
  TxInput in;
  in.prev.tx_id = Bytes(32, 0);
  tx.inputs.push_back(in);
  const Bytes script = p2pk_script(Bytes(32, 0));
  // Spending 100'000'000 into 99'980'000 leaves a fee of 20'000.
  tx.outputs.push_back({99'980'000, 0, script});
  const SpentCoin spent{100'000'000, 0, script};
  // Checked before the hash, so that a missing or extra field shows as a wrong length.
  EXPECT_EQ(sighash_data(tx, 0, spent).size(), 296u);
  EXPECT_EQ(hex(sighash(tx, 0, spent)), "133e48ef073a46a08fa3b7e3dacbc16d19cee481249c962b9befc1c09d1715c0");
}

TEST(Sighash, SchnorrVerifiesOnlyTheSignedMessageUnderItsKey) {
  using namespace devnet::testing;
  const Bytes priv = key_of(7), other = key_of(8);
  const Bytes msg(32, 0x42);
  secp256k1_keypair kp;
  ASSERT_TRUE(secp256k1_keypair_create(ctx(), &kp, priv.data()));
  Bytes sig(64);
  // The null last argument adds no extra randomness, so the signature is the same on each run.
  ASSERT_TRUE(secp256k1_schnorrsig_sign32(ctx(), sig.data(), msg.data(), &kp, nullptr));
  EXPECT_TRUE(schnorr_verify(sig, msg, xonly_of(priv)));
  EXPECT_FALSE(schnorr_verify(sig, msg, xonly_of(other)));
  EXPECT_FALSE(schnorr_verify(sig, Bytes(32, 0x43), xonly_of(priv)));
  EXPECT_FALSE(schnorr_verify(Bytes(63, 1), msg, xonly_of(priv)));
  // 32 bytes of 0xff exceed the field prime, so they cannot be an x coordinate.
  EXPECT_FALSE(schnorr_verify(sig, msg, Bytes(32, 0xff))) << "not a point on the curve";
}

TEST(SubmitRecord, ReadsExactIntegersAndRefusesRoundedOnes) {
  using nlohmann::json;
  struct Case {
    json value;
    std::optional<std::uint64_t> want;
  } cases[] = {
      {json(18446744073709551615ull), 18446744073709551615ull},
      {json("18446744073709551615"), 18446744073709551615ull},
      {json("18446744073709551616"), std::nullopt},
      {json(1.5), std::nullopt},
      {json(1e20), std::nullopt},
      {json(-1), std::nullopt},
      {json("12a"), std::nullopt},
      {json(""), std::nullopt},
      {json(nullptr), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_uint(c.value, UINT64_MAX), c.want) << c.value.dump();
  // The second argument is an inclusive limit: UINT64_MAX passes above under itself, while 70000
  // exceeds 65535 here.
  EXPECT_EQ(read_uint(json(70000), 0xffff), std::nullopt);
}

}  // namespace
}  // namespace devnet
