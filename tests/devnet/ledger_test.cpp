// The devnet's ledger against payments signed by the page's own wallet core (run in Node): what
// the page signs is accepted, and each broken payment is refused with the reason the page shows.
#include <gtest/gtest.h>

#include <functional>

#include "devnet_support.h"

namespace devnet {
namespace {

using namespace devnet::testing;

// Each test builds a fresh ledger in memory, gives account A coins through fund or a mined block,
// lets page_payment turn A's current coins into a signed submission, and hands that to submit. An
// accepted payment only waits; make_block settles it, so balances and histories are read after a
// block. The broken payments sit in a table, and one parameterised test starts each of them from
// the same two coins, then compares the reason and the state left behind. Later tests cover coin
// age, repeated funding, saving and loading, and paging. Block times are plain arguments, so
// nothing here waits for a clock.
constexpr std::uint64_t kOvl = kVelkPerOvl;
// In velk. A payment of 2 OVL from a 10 OVL coin leaves 1000000000 - 200000000 - 20000 = 799980000
// velk of change.
constexpr std::uint64_t kFee = 20000;

// Fixed seeds give the same two accounts on each run. The keys must stay declared before the
// addresses: members are initialised in declaration order, and the addresses are computed from the
// keys.
struct Wallets {
  Bytes key_a = key_of(0xa11ce), key_b = key_of(0xb0b);
  std::string a = address_of_priv(key_a), b = address_of_priv(key_b);
};

// Asks the page to pay `amount` from A's coins to `to`, signed with A's key.
json page_payment(const Ledger& l, const Wallets& w, const std::string& to, std::uint64_t amount,
                  std::uint64_t daa = 0) {
  // Amounts and scores travel as decimal strings, since a JavaScript number is exact only up to
  // 2^53. A daa of 0 stands for the ledger's present score; another value makes the page judge the
  // age of coins by a clock that differs from the ledger's.
  json req = {{"keys", {hex(w.key_a)}},
              {"to", to},
              {"amount", std::to_string(amount)},
              {"fee", std::to_string(kFee)},
              {"daa", std::to_string(daa ? daa : l.virtual_daa())},
              {"utxos", {{w.a, l.utxos(w.a)}}}};
  json answer = sign_with_page(req);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns json. After a failure here the function still runs on to its return.
  EXPECT_EQ(answer["addresses"][0], w.a) << "the page and the devnet disagree on the address of a key";
  EXPECT_FALSE(answer.contains("error")) << answer.dump();
  return answer["submit"];
}

// Success becomes the word "accepted", so a test that searches for a reason fails with readable
// output when the ledger took the payment.
std::string detail_of(const std::variant<std::string, Rejected>& r) {
  return std::holds_alternative<Rejected>(r) ? std::get<Rejected>(r).detail : "accepted";
}

TEST(Ledger, PaymentSignedByThePageIsAcceptedAndSettlesInTheNextBlock) {
  Wallets w;
  Ledger l;
  // fund answers a bool or an error text. std::get<bool> throws on the text, so a refused funding
  // fails the test here instead of showing up later as a wrong balance.
  ASSERT_EQ(std::get<bool>(l.fund(w.a, 10 * kOvl, 0)), true);
  ASSERT_EQ(std::get<bool>(l.fund(w.a, 3 * kOvl, 0)), true);
  ASSERT_EQ(l.balance(w.a), 13 * kOvl);

  json submit = page_payment(l, w, w.b, 2 * kOvl);
  auto accepted = l.submit(submit);
  ASSERT_TRUE(std::holds_alternative<std::string>(accepted)) << detail_of(accepted);
  const std::string id = std::get<std::string>(accepted);
  EXPECT_EQ(id.size(), 64u);
  EXPECT_EQ(l.balance(w.b), 0u) << "nothing moves before the block";

  // With no miner address the block pays no reward, so the balances below change only by the
  // payment and its fee.
  BlockMade block = l.make_block(1'700'000'000'000, std::nullopt);
  EXPECT_EQ(block.transactions, 1u);
  EXPECT_EQ(l.balance(w.b), 2 * kOvl);
  // The page spends the largest coin first; its change comes back to A.
  EXPECT_EQ(l.balance(w.a), 13 * kOvl - 2 * kOvl - kFee);

  // A appears in the history as the spender and through its change, B as the receiver, so the same
  // transaction must be the newest entry of both.
  for (const auto& who : {w.a, w.b}) {
    json h = l.history(who, 15, 0);
    ASSERT_FALSE(h.empty()) << who;
    EXPECT_EQ(h[0]["transaction_id"], id) << who;
    EXPECT_EQ(h[0]["block_time"], 1'700'000'000'000ull);
  }
  // The record carries the address and amount of the coin each input spent: 10 OVL here, although
  // only 2 OVL went to B.
  json rec = l.history(w.b, 15, 0)[0];
  EXPECT_EQ(rec["inputs"][0]["previous_outpoint_address"], w.a);
  EXPECT_EQ(rec["inputs"][0]["previous_outpoint_amount"], 10 * kOvl);
  EXPECT_EQ(rec["outputs"][0]["script_public_key_address"], w.b);
  EXPECT_EQ(rec["outputs"][0]["amount"], 2 * kOvl);

  // The coins received are spendable only once they are older than the maturity window.
  json b_coin = l.utxos(w.b)[0];
  EXPECT_EQ(b_coin["utxoEntry"]["blockDaaScore"], std::to_string(l.virtual_daa()));
}

// Each broken payment and the reason given, checked on a ledger where A holds two mature coins.
struct Broken {
  const char* name;
  // Gets the ledger by reference because some cases submit, make a block or replace the ledger
  // before they return the payment to be refused.
  std::function<json(Ledger&, const Wallets&)> payment;
  std::string detail;  // the start of the reason, or the whole of it
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it, a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const Broken& b, std::ostream* os) { *os << b.name; }

// Works on its own copy and changes only the transaction id. The output index and the old
// signature stay, so the expected reason must come from looking up the coin, not from checking the
// signature.
json with_input_id(json submit, const std::string& id) {
  submit["transaction"]["inputs"][0]["previousOutpoint"]["transactionId"] = id;
  return submit;
}

const Broken kBroken[] = {
    {"double spend after the block",
     [](Ledger& l, const Wallets& w) {
       json s = page_payment(l, w, w.b, kOvl);
       EXPECT_TRUE(std::holds_alternative<std::string>(l.submit(s)));
       // The block settles the first payment, so the very same submission then meets a coin that
       // is gone from the chain and not merely reserved.
       l.make_block(1, std::nullopt);
       return s;
     },
     " is already spent"},
    {"double spend while the first waits for its block",
     [](Ledger& l, const Wallets& w) {
       json s = page_payment(l, w, w.b, kOvl);
       // No block follows, so this payment is still waiting when the test submits the second one.
       // The ledger must therefore count coins claimed by waiting payments as spent.
       EXPECT_TRUE(std::holds_alternative<std::string>(l.submit(s)));
       return page_payment(l, w, w.b, 2 * kOvl);  // the same largest coin, signed again
     },
     " is already spent"},
    {"immature coin",
     [](Ledger& l, const Wallets& w) {
       Ledger fresh;
       fresh.make_block(1, w.a);  // a 50 OVL reward, too young to spend
       // Replaces the funded ledger, leaving A with nothing but the young reward. Otherwise the
       // page could pay from a mature funded coin and the payment would be accepted.
       l = fresh;
       // The page would skip the young coin; a wallet with a clock ahead of the chain would not.
       return page_payment(l, w, w.b, kOvl, l.virtual_daa() + kMaturity + 1);
     },
     " is not mature"},
    {"bad signature",
     [](Ledger& l, const Wallets& w) {
       json s = page_payment(l, w, w.b, kOvl);
       std::string sig = s["transaction"]["inputs"][0]["signatureScript"];
       // Swaps one hex digit for a different one, whatever it was. The script keeps its length and
       // stays valid hex, so it still parses and the refusal comes from the signature check.
       sig[10] = sig[10] == '0' ? '1' : '0';
       s["transaction"]["inputs"][0]["signatureScript"] = sig;
       return s;
     },
     "signature of input 0 does not verify"},
    {"signed for another amount",
     [](Ledger& l, const Wallets& w) {
       json s = page_payment(l, w, w.b, kOvl);
       // Lowered from 100000000 to 50000000 velk, so the outputs still fit the input and the
       // signature over the old amount is what fails.
       s["transaction"]["outputs"][0]["amount"] = kOvl / 2;
       return s;
     },
     "signature of input 0 does not verify"},
    {"outputs above inputs",
     [](Ledger& l, const Wallets& w) {
       json s = page_payment(l, w, w.b, kOvl);
       // The change is 1000000000 - 100000000 - 20000 = 899980000 velk; with 1100000000 for this
       // output the sum is the 1999980000 in the reason.
       s["transaction"]["outputs"][0]["amount"] = 11 * kOvl;  // plus the change, from a 10 OVL coin
       // Signed again after the edit, so that the signature matches the altered outputs and cannot
       // be the cause of the refusal.
       return sign_in_cpp(s, l, {w.key_a});
     },
     "outputs (1999980000 velk) exceed inputs (1000000000 velk)"},
    {"unknown input",
     [](Ledger& l, const Wallets& w) { return with_input_id(page_payment(l, w, w.b, kOvl), std::string(64, 'e')); },
     " does not exist"},
    {"same coin twice",
     [](Ledger& l, const Wallets& w) {
       json s = page_payment(l, w, w.b, kOvl);
       // The copy becomes input 1, and the reason has to point back to input 0 as the first user
       // of the coin.
       s["transaction"]["inputs"].push_back(s["transaction"]["inputs"][0]);
       return s;
     },
     " spends the same coin as input 0"},
    {"output to a script that is not an address",
     [](Ledger& l, const Wallets& w) {
       json s = page_payment(l, w, w.b, kOvl);
       s["transaction"]["outputs"][0]["scriptPublicKey"]["scriptPublicKey"] = "6a";
       // A fresh signature leaves the output script as the one thing wrong with this payment.
       return sign_in_cpp(s, l, {w.key_a});
     },
     "output 0 does not pay a standard address"},
    {"amount past 64 bits",
     [](Ledger& l, const Wallets& w) {
       json s = page_payment(l, w, w.b, kOvl);
       // This is 2^64, one more than the largest std::uint64_t. It is a string because no 64-bit
       // integer can hold it; a parser that wrapped around would read it as 0.
       s["transaction"]["outputs"][0]["amount"] = "18446744073709551616";
       return s;
     },
     "malformed transaction: output 0 has a bad amount"},
};

class Rejects : public ::testing::TestWithParam<Broken> {};

TEST_P(Rejects, WithItsReason) {
  Wallets w;
  Ledger l;
  l.fund(w.a, 10 * kOvl, 0);
  l.fund(w.a, 3 * kOvl, 0);
  // Runs before the balances are read, since building the case may itself settle a payment or swap
  // the ledger. What follows compares only the effect of the refused submission.
  json s = GetParam().payment(l, w);
  const std::uint64_t before_a = l.balance(w.a), before_b = l.balance(w.b);
  const std::size_t waiting = l.waiting();
  std::string got = detail_of(l.submit(s));
  // A substring search, so a reason may open with the number and coin of the input, which the
  // table leaves out.
  EXPECT_NE(got.find(GetParam().detail), std::string::npos) << "got: " << got;
  // A refused payment changes nothing, not even after the next block.
  EXPECT_EQ(l.waiting(), waiting);
  // If the case left an earlier payment waiting, the next block would rightly move money, so the
  // balances are compared only when nothing waits.
  if (waiting == 0) {
    l.make_block(2, std::nullopt);
    EXPECT_EQ(l.balance(w.a), before_a);
    EXPECT_EQ(l.balance(w.b), before_b);
  }
}

INSTANTIATE_TEST_SUITE_P(Payments, Rejects, ::testing::ValuesIn(kBroken),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // GoogleTest accepts only letters, digits and underscores here: "bad
                           // signature" becomes "bad_signature". Names must also stay unique after
                           // this, so two cases may not differ in punctuation alone. The cast is
                           // needed because std::isalnum is undefined for negative values.
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(Ledger, ReasonsNameTheInputAndItsCoin) {
  Wallets w;
  Ledger l;
  l.fund(w.a, 10 * kOvl, 0);
  json s = with_input_id(page_payment(l, w, w.b, kOvl), std::string(64, 'e'));
  // Compares the whole text, unlike the table above: input number, transaction id, then the output
  // index, which with_input_id left at 0.
  EXPECT_EQ(detail_of(l.submit(s)), "input 0 (" + std::string(64, 'e') + ":0) does not exist");
}

TEST(Ledger, CoinbaseMaturesAfterTheWindowAndPaysTheMiner) {
  Wallets w;
  Ledger l;
  l.make_block(1, w.a);
  EXPECT_EQ(l.balance(w.a), kBlockReward);
  const std::uint64_t mined_at = l.virtual_daa();
  EXPECT_EQ(l.utxos(w.a)[0]["utxoEntry"]["blockDaaScore"], std::to_string(mined_at));
  // 20 blocks make the coin exactly 200 old: still young. One more and it may be spent.
  for (int i = 0; i < 20; ++i) l.make_block(2, std::nullopt);
  EXPECT_EQ(l.virtual_daa() - mined_at, kMaturity);
  // The page is told a score one ahead, so by its count the coin is 201 old and it signs. The
  // ledger counts 200 and must refuse, which pins the limit as "older than", not "at least".
  json s = page_payment(l, w, w.b, kOvl, l.virtual_daa() + 1);
  EXPECT_NE(detail_of(l.submit(s)).find("is not mature"), std::string::npos);
  // One more block adds 10, making the coin 210 old, and the page can now sign with the ledger's
  // own score.
  l.make_block(3, std::nullopt);
  EXPECT_TRUE(std::holds_alternative<std::string>(l.submit(page_payment(l, w, w.b, kOvl))));
}

TEST(Ledger, FundingTwiceWithTheSameListFundsOnce) {
  Wallets w;
  Ledger l;
  EXPECT_EQ(std::get<bool>(l.fund(w.a, 5 * kOvl, 0)), true);
  // The third argument tells equal fundings apart. Other tests fund 10 and 3 OVL with the same 0
  // and get two coins, so address, amount and this number together decide whether a funding is
  // new.
  EXPECT_EQ(std::get<bool>(l.fund(w.a, 5 * kOvl, 1)), true) << "a second coin of the same amount";
  EXPECT_EQ(std::get<bool>(l.fund(w.a, 5 * kOvl, 0)), false);
  EXPECT_EQ(l.balance(w.a), 10 * kOvl);
  // Errors come back as text, apart from the false of a repeated funding: here a malformed
  // address, then an amount of zero.
  EXPECT_TRUE(std::holds_alternative<std::string>(l.fund("ovrel:nonsense", 1, 0)));
  EXPECT_TRUE(std::holds_alternative<std::string>(l.fund(w.a, 0, 0)));
}

TEST(Ledger, FundedCoinsAreDatedAndMatureAtOnceEvenOnAnOldChain) {
  Wallets w;
  Ledger l;
  // Takes the score 3000 past its start, so a coin dated at the start and one dated now would be
  // clearly different.
  for (int i = 0; i < 300; ++i) l.make_block(i, std::nullopt);
  ASSERT_EQ(std::get<bool>(l.fund(w.a, kOvl, 0, 1'765'000'000'000)), true);
  EXPECT_EQ(l.history(w.a, 15, 0)[0]["block_time"], 1'765'000'000'000u);
  const std::uint64_t coin_daa = std::stoull(l.utxos(w.a)[0]["utxoEntry"]["blockDaaScore"].get<std::string>());
  // The coin's score is set back far enough to pass the age rule without another block, which the
  // payment below then relies on.
  EXPECT_GT(l.virtual_daa() - coin_daa, kMaturity);
  EXPECT_TRUE(std::holds_alternative<std::string>(l.submit(page_payment(l, w, w.b, kOvl / 2))));
}

TEST(Ledger, SurvivesARestartWithItsWaitingPayments) {
  Wallets w;
  Ledger l;
  l.fund(w.a, 10 * kOvl, 0);
  l.fund(w.a, 3 * kOvl, 0);
  json first = page_payment(l, w, w.b, kOvl);
  ASSERT_TRUE(std::holds_alternative<std::string>(l.submit(first)));
  l.make_block(10, w.b);
  // The change of the first payment is as young as the block just made, so this one has to spend
  // the 3 OVL coin.
  json second = page_payment(l, w, w.b, kOvl);
  auto waiting_id = l.submit(second);
  ASSERT_TRUE(std::holds_alternative<std::string>(waiting_id)) << detail_of(waiting_id);

  // Goes through text, as a save on disk would, so a value that does not survive printing and
  // parsing is caught too.
  auto again = Ledger::from_json(json::parse(l.to_json().dump()));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->virtual_daa(), l.virtual_daa());
  EXPECT_EQ(again->blue_score(), l.blue_score());
  EXPECT_EQ(again->tip_hash(), l.tip_hash());
  EXPECT_EQ(again->balance(w.a), l.balance(w.a));
  EXPECT_EQ(again->balance(w.b), l.balance(w.b));
  EXPECT_EQ(again->history(w.b, 15, 0), l.history(w.b, 15, 0));
  EXPECT_EQ(again->waiting(), 1u);
  // The spent coin stays spent, and the waiting payment settles in the restarted chain's block.
  EXPECT_NE(detail_of(again->submit(first)).find("is already spent"), std::string::npos);
  // Without a miner, B gets no reward in this block, so the settled payment is B's newest entry.
  again->make_block(20, std::nullopt);
  EXPECT_EQ(again->history(w.b, 15, 0)[0]["transaction_id"], std::get<std::string>(waiting_id));
}

TEST(Ledger, DamagedSaveIsRefusedNotHalfRead) {
  Ledger l;
  json saved = l.to_json();
  // A save that lacks any one of these is refused whole: from_json answers nullopt instead of
  // filling in a default.
  for (const char* member : {"format", "virtualDaaScore", "transactions"}) {
    json broken = saved;
    broken.erase(member);
    EXPECT_FALSE(Ledger::from_json(broken).has_value()) << member;
  }
  json bad_hex = saved;
  Wallets w;
  // Funding gives the save a transaction whose output script can be damaged; "zz" is not hex.
  l.fund(w.a, kOvl, 0);
  bad_hex = l.to_json();
  bad_hex["transactions"][0]["outputs"][0]["script_public_key"] = "zz";
  EXPECT_FALSE(Ledger::from_json(bad_hex).has_value());
}

TEST(Ledger, HistoryIsNewestFirstAndPaged) {
  Wallets w;
  Ledger l;
  // The times run from 1000 to 1019. Newest first, the first page holds 1019 down to 1005 and the
  // second 1004 down to 1000; an offset of 20 is past the end and gives an empty list, not an
  // error.
  for (int i = 0; i < 20; ++i) l.make_block(1000 + i, w.a);
  json first = l.history(w.a, 15, 0);
  json rest = l.history(w.a, 15, 15);
  ASSERT_EQ(first.size(), 15u);
  ASSERT_EQ(rest.size(), 5u);
  EXPECT_EQ(first[0]["block_time"], 1019u);
  EXPECT_EQ(rest[4]["block_time"], 1000u);
  EXPECT_TRUE(l.history(w.a, 15, 20).empty());
}

}  // namespace
}  // namespace devnet
