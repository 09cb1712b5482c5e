/*
 * Keeps a one-chain ledger of coins and the transactions that made or spent them. A submitted
 * payment is checked in full, waits in the mempool with its inputs reserved, and takes effect when
 * the next block is made. Funding, block rewards and payments all become JSON records that go
 * through apply, the one place where coins and the address indexes change. Because those records
 * hold what apply needs, saving writes just the records, the counters and the waiting payments,
 * and loading replays them.
 */
#include "ledger.h"

#include "address.h"
#include "submit_record.h"

namespace devnet {

using nlohmann::json;

namespace {

const std::string kZeroSubnetwork(40, '0');

bool is_native(const Tx& tx) {
  for (auto b : tx.subnetwork_id)
    if (b != 0) return false;
  return tx.gas == 0;
}

// Empty for a script that is not pay-to-public-key; apply relies on that to keep such outputs out
// of the address history.
std::string address_of_script(std::uint16_t version, const Bytes& script) {
  auto key = p2pk_key(version, script);
  return key ? address_of_key(*key) : std::string();
}

// These members are served to clients and also read back by apply, so changing a name or type here
// affects both replay and saved files.
json output_record(const std::string& tx_id, std::size_t index, std::uint64_t amount,
                   std::uint16_t script_version, const Bytes& script) {
  std::string address = address_of_script(script_version, script);
  return {{"transaction_id", tx_id},
          {"index", index},
          {"amount", amount},
          {"script_public_key", hex(script)},
          {"script_public_key_version", script_version},
          {"script_public_key_type", address.empty() ? "nonstandard" : "pubkey"},
          {"script_public_key_address", address}};
}

json tx_shell(const std::string& id, std::uint64_t daa, std::uint64_t blue, std::uint64_t time_ms,
              const std::string& block, bool coinbase) {
  return {{"transaction_id", id},
          {"hash", id},
          {"subnetwork_id", kZeroSubnetwork},
          {"block_hash", json::array({block})},
          {"block_time", time_ms},
          {"block_daa_score", daa},
          {"accepting_block_hash", block},
          {"accepting_block_blue_score", blue},
          {"is_accepted", true},
          {"is_coinbase", coinbase},
          {"inputs", json::array()},
          {"outputs", json::array()}};
}

std::string outpoint_text(std::size_t i, const Outpoint& op) {
  return "input " + std::to_string(i) + " (" + op.text() + ")";
}

}  // namespace

// The first tip is a hash of empty input, so each new ledger starts from the same one.
Ledger::Ledger() : tip_(hex(keyed_hash("DevnetBlock", Bytes{}))) {}

// True means a coin was added, false that this same funding is already in the ledger, so repeating
// a call does no harm.
std::variant<bool, std::string> Ledger::fund(const std::string& address, std::uint64_t velk, unsigned nth,
                                             std::uint64_t time_ms) {
  auto key = standard_key(address);
  if (!key) return "not a standard ovrel address: " + address;
  if (velk == 0) return "a funded coin needs an amount above 0 velk";
  Writer w;
  // The id depends on address, amount and nth; a different nth is what allows a second coin of
  // equal amount for the same address.
  w.var_bytes(Bytes(address.begin(), address.end())).u64(velk).u32(nth);
  const std::string id = hex(keyed_hash("DevnetFunding", w.bytes()));
  if (tx_by_id_.count(id)) return false;
  // Old enough to be spent at once, whatever the chain's age.
  const std::uint64_t daa = daa_ > kGenesisDaa ? daa_ - kGenesisDaa : 0;
  apply(coinbase_record(id, address_of_key(*key), velk, daa, time_ms, tip_));
  return true;
}

// The address must be a standard one, as its key is taken without a test; both callers make sure
// of it.
json Ledger::coinbase_record(const std::string& id, const std::string& address, std::uint64_t velk,
                             std::uint64_t daa, std::uint64_t time_ms, const std::string& block) const {
  json rec = tx_shell(id, daa, blue_score_, time_ms, block, true);
  rec["outputs"].push_back(output_record(id, 0, velk, 0, p2pk_script(*standard_key(address))));
  return rec;
}

// Runs every test without changing the ledger. Cheap structural tests come first and signatures
// last, once each input is known to have a usable coin.
std::variant<Ledger::Waiting, Rejected> Ledger::check(const json& body) const {
  auto parsed = parse_submit(body);
  if (auto* why = std::get_if<std::string>(&parsed)) return Rejected{*why};
  Tx& tx = std::get<Tx>(parsed);
  if (tx.inputs.empty()) return Rejected{"transaction has no inputs"};
  if (tx.outputs.empty()) return Rejected{"transaction has no outputs"};
  if (!is_native(tx)) return Rejected{"only native payments are accepted (subnetwork and gas must be 0)"};

  // Filled in input order, so spent[i] belongs to input i in the signature loop. The pointers stay
  // valid because coins_ is not changed during the check.
  std::vector<const Coin*> spent;
  std::map<Outpoint, std::size_t> seen;
  // Amounts are 64-bit, so sums are kept in 128. In 64 bits, two outputs of 2^63 would add up to 0
  // and pass the comparison with the inputs.
  unsigned __int128 in_sum = 0;
  for (std::size_t i = 0; i < tx.inputs.size(); ++i) {
    const Outpoint& op = tx.inputs[i].prev;
    if (auto it = seen.find(op); it != seen.end())
      return Rejected{outpoint_text(i, op) + " spends the same coin as input " + std::to_string(it->second)};
    seen.emplace(op, i);
    auto it = coins_.find(op);
    if (it == coins_.end()) return Rejected{outpoint_text(i, op) + " does not exist"};
    const Coin& coin = it->second;
    // A coin used by a waiting payment is not marked spent until a block is made; the reservation
    // blocks a second payment until then.
    if (coin.spent || reserved_.count(op)) return Rejected{outpoint_text(i, op) + " is already spent"};
    // The first comparison guards the unsigned subtraction. An age of exactly kMaturity is still
    // too young, and the rule covers payment outputs as well as rewards.
    if (coin.daa > daa_ || daa_ - coin.daa <= kMaturity) return Rejected{outpoint_text(i, op) + " is not mature"};
    spent.push_back(&coin);
    in_sum += coin.amount;
  }
  unsigned __int128 out_sum = 0;
  for (std::size_t i = 0; i < tx.outputs.size(); ++i) {
    const TxOutput& o = tx.outputs[i];
    // Only outputs that p2pk_key can read are accepted, so each coin a payment makes can be
    // checked when it is spent later.
    if (!p2pk_key(o.script_version, o.script))
      return Rejected{"output " + std::to_string(i) + " does not pay a standard address"};
    if (o.amount == 0) return Rejected{"output " + std::to_string(i) + " pays nothing"};
    out_sum += o.amount;
  }
  // std::to_string has no 128-bit form. Digits are put in front one by one, so 120 grows as "0",
  // "20", "120"; the do loop makes zero come out as "0".
  auto text = [](unsigned __int128 v) {
    std::string s;
    do {
      s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
      v /= 10;
    } while (v != 0);
    return s;
  };
  // Inputs may exceed outputs; the difference is the fee, and it is not added to the miner's
  // reward.
  if (out_sum > in_sum)
    return Rejected{"outputs (" + text(out_sum) + " velk) exceed inputs (" + text(in_sum) + " velk)"};

  for (std::size_t i = 0; i < tx.inputs.size(); ++i) {
    const Bytes& sig = tx.inputs[i].signature_script;
    const std::string which = "input " + std::to_string(i);
    // The layout is one push byte for 65 bytes (0x41), a 64-byte signature and the hash type 0x01,
    // 66 bytes in all. The verify call below strips the first and last byte.
    if (sig.size() != 66 || sig[0] != 0x41 || sig[65] != 0x01)
      return Rejected{"signature script of " + which + " is malformed"};
    auto key = p2pk_key(spent[i]->script_version, spent[i]->script);
    if (!key) return Rejected{which + " is locked by a script this network cannot check"};
    const Bytes msg = sighash(tx, i, SpentCoin{spent[i]->amount, spent[i]->script_version, spent[i]->script});
    if (!schnorr_verify(Bytes(sig.begin() + 1, sig.end() - 1), msg, *key))
      return Rejected{"signature of " + which + " does not verify"};
  }
  // Computed before the return moves tx away. The original body is kept too, since that is what
  // gets saved and checked again on loading.
  std::string id = hex(transaction_id(tx));
  return Waiting{body, std::move(tx), std::move(id)};
}

std::variant<std::string, Rejected> Ledger::submit(const json& body) {
  auto checked = check(body);
  if (auto* r = std::get_if<Rejected>(&checked)) return *r;
  Waiting w = std::move(std::get<Waiting>(checked));
  // Reserving happens only after the whole check has passed, so a rejected payment leaves nothing
  // behind.
  for (const auto& in : w.tx.inputs) reserved_.insert(in.prev);
  std::string id = w.id;
  mempool_.push_back(std::move(w));
  return id;
}

// The input coins are sure to be found: the check saw them, and coins are marked spent but never
// erased.
json Ledger::record_of(const Waiting& w, std::uint64_t daa, std::uint64_t time_ms, const std::string& block) const {
  json rec = tx_shell(w.id, daa, blue_score_, time_ms, block, false);
  for (std::size_t i = 0; i < w.tx.inputs.size(); ++i) {
    const TxInput& in = w.tx.inputs[i];
    const Coin& coin = coins_.at(in.prev);
    rec["inputs"].push_back({{"transaction_id", w.id},
                             {"index", i},
                             {"previous_outpoint_hash", hex(in.prev.tx_id)},
                             {"previous_outpoint_index", in.prev.index},
                             {"previous_outpoint_address", coin.address},
                             {"previous_outpoint_amount", coin.amount},
                             {"signature_script", hex(in.signature_script)},
                             {"sig_op_count", in.sig_op_count}});
  }
  for (std::size_t i = 0; i < w.tx.outputs.size(); ++i) {
    const TxOutput& o = w.tx.outputs[i];
    rec["outputs"].push_back(output_record(w.id, i, o.amount, o.script_version, o.script));
  }
  return rec;
}

// Works from the record alone, without testing signatures or amounts, so callers must pass records
// that have been checked or were built here.
void Ledger::apply(const json& rec) {
  const std::string id = rec.at("transaction_id").get<std::string>();
  const std::uint64_t daa = rec.at("block_daa_score").get<std::uint64_t>();
  // The position the record will have once it is appended at the end; the indexes store it instead
  // of a copy.
  const std::size_t at = txs_.size();
  // A set, so that a payment sending change back to its own address appears once in that address's
  // history.
  std::set<std::string> touched;
  for (const auto& in : rec.at("inputs")) {
    Outpoint op{unhex(in.at("previous_outpoint_hash").get<std::string>()).value(),
                in.at("previous_outpoint_index").get<std::uint32_t>()};
    auto it = coins_.find(op);
    if (it == coins_.end()) continue;
    it->second.spent = true;
    unspent_by_address_[it->second.address].erase(op);
    touched.insert(it->second.address);
  }
  const Bytes id_bytes = unhex(id).value();
  for (const auto& out : rec.at("outputs")) {
    Coin c;
    c.op = Outpoint{id_bytes, out.at("index").get<std::uint32_t>()};
    c.amount = out.at("amount").get<std::uint64_t>();
    c.daa = daa;
    c.script_version = out.at("script_public_key_version").get<std::uint16_t>();
    c.script = unhex(out.at("script_public_key").get<std::string>()).value();
    c.address = out.at("script_public_key_address").get<std::string>();
    // The indexes read the coin's address, so they are updated before the coin is moved into the
    // map.
    unspent_by_address_[c.address].insert(c.op);
    touched.insert(c.address);
    coins_[c.op] = std::move(c);
  }
  touched.erase("");
  for (const auto& a : touched) txs_by_address_[a].push_back(at);
  tx_by_id_[id] = at;
  txs_.push_back(rec);
}

// The hash comes from the previous tip and score only, so neither the time nor the block's
// payments affect it. The score then advances before any record is built, which gives this block's
// coins the new score.
BlockMade Ledger::make_block(std::uint64_t now_ms, const std::optional<std::string>& miner) {
  Writer w;
  w.raw(*unhex(tip_)).u64(daa_);
  const std::string hash = hex(keyed_hash("DevnetBlock", w.bytes()));
  daa_ += kDaaPerBlock;
  blue_score_ += 1;
  block_count_ += 1;
  // The count is taken while the mempool is still full and leaves out the reward.
  BlockMade made{hash, daa_, mempool_.size()};
  // Without a miner, or with an address that is not standard, the block is still made but pays no
  // reward.
  if (miner && standard_key(*miner)) {
    const std::string id = hex(keyed_hash("DevnetCoinbase", *unhex(hash)));
    apply(coinbase_record(id, *miner, kBlockReward, daa_, now_ms, hash));
  }
  // Payments are applied in the order they arrived, after the reward.
  for (const auto& waiting : mempool_) apply(record_of(waiting, daa_, now_ms, hash));
  mempool_.clear();
  // The reservations can go now, as apply has marked those coins spent.
  reserved_.clear();
  tip_ = hash;
  return made;
}

// Includes coins that are not yet mature and those reserved by a waiting payment, since a coin
// leaves the index only when a block spends it.
std::uint64_t Ledger::balance(const std::string& address) const {
  std::uint64_t sum = 0;
  auto it = unspent_by_address_.find(address);
  if (it == unspent_by_address_.end()) return 0;
  for (const auto& op : it->second) sum += coins_.at(op).amount;
  return sum;
}

json Ledger::utxos(const std::string& address) const {
  json list = json::array();
  auto it = unspent_by_address_.find(address);
  if (it == unspent_by_address_.end()) return list;
  for (const auto& op : it->second) {
    const Coin& c = coins_.at(op);
    // Amounts and scores as decimal text, as large figures are served: exact whatever the reader.
    list.push_back({{"address", address},
                    {"outpoint", {{"transactionId", hex(op.tx_id)}, {"index", op.index}}},
                    {"utxoEntry",
                     {{"amount", std::to_string(c.amount)},
                      {"scriptPublicKey", {{"version", c.script_version}, {"scriptPublicKey", hex(c.script)}}},
                      {"blockDaaScore", std::to_string(c.daa)}}}});
  }
  return list;
}

// Positions are stored oldest first and read from the back. With positions 2, 5, 9, offset 1 and
// limit 1, the result is the record at 5.
json Ledger::history(const std::string& address, std::size_t limit, std::size_t offset) const {
  json list = json::array();
  auto it = txs_by_address_.find(address);
  if (it == txs_by_address_.end()) return list;
  const auto& idx = it->second;
  for (std::size_t n = offset; n < idx.size() && list.size() < limit; ++n)
    list.push_back(txs_[idx[idx.size() - 1 - n]]);  // newest first
  return list;
}

// An unknown id gives a JSON null, and so does a payment still waiting for its block.
json Ledger::transaction(const std::string& tx_id) const {
  auto it = tx_by_id_.find(tx_id);
  return it == tx_by_id_.end() ? json() : txs_[it->second];
}

// Coins and address indexes are left out because replaying the transactions rebuilds them.
json Ledger::to_json() const {
  json waiting = json::array();
  for (const auto& w : mempool_) waiting.push_back(w.body);
  return {{"format", 1},
          {"networkName", kNetworkName},
          {"virtualDaaScore", daa_},
          {"blueScore", blue_score_},
          {"blockCount", block_count_},
          {"tipHash", tip_},
          {"transactions", txs_},
          {"waiting", waiting}};
}

std::optional<Ledger> Ledger::from_json(const json& saved) {
  try {
    if (saved.at("format").get<int>() != 1) return std::nullopt;
    Ledger l;
    // The counters must be set before the waiting payments are submitted, because the maturity
    // test compares against the score.
    l.daa_ = saved.at("virtualDaaScore").get<std::uint64_t>();
    l.blue_score_ = saved.at("blueScore").get<std::uint64_t>();
    l.block_count_ = saved.at("blockCount").get<std::uint64_t>();
    l.tip_ = saved.at("tipHash").get<std::string>();
    // Saved order matters: a record that spends a coin has to come after the one that made it, and
    // both before the waiting payments.
    for (const auto& rec : saved.at("transactions")) l.apply(rec);
    // Payments accepted but not yet in a block are checked again, so a damaged file cannot
    // smuggle one in.
    for (const auto& body : saved.at("waiting")) l.submit(body);
    return l;
  } catch (const std::exception&) {  // a damaged file: missing members, bad hex
    return std::nullopt;
  }
}

}  // namespace devnet
