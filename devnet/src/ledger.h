#pragma once
// The devnet's chain: coins, accepted payments waiting for the next block, and blocks made on a
// timer. Not thread-safe: the server serialises every call. Persists as the list of transactions
// (coins are rebuilt by replaying them) plus the payments still waiting.
#include <nlohmann/json.hpp>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "tx.h"

namespace devnet {

inline constexpr std::uint64_t kVelkPerOvl = 100'000'000;
inline constexpr std::uint64_t kBlockReward = 50 * kVelkPerOvl;
inline constexpr std::uint64_t kDaaPerBlock = 10;
inline constexpr std::uint64_t kMaturity = 200;  // a coin must be older than this to be spent
inline constexpr std::uint64_t kGenesisDaa = 1000;
inline constexpr const char* kNetworkName = "ovrel-devnet";

struct Coin {
  Outpoint op;
  std::uint64_t amount = 0;
  std::uint64_t daa = 0;
  std::uint16_t script_version = 0;
  Bytes script;
  std::string address;  // empty for a script that is not a standard address
  bool spent = false;
};

struct Rejected {
  std::string detail;
};

struct BlockMade {
  std::string hash;
  std::uint64_t daa = 0;
  std::size_t transactions = 0;  // accepted payments included, coinbase not counted
};

class Ledger {
 public:
  Ledger();  // a fresh chain at the genesis DAA score

  // Rebuilds a ledger from what `to_json` wrote; nothing when the record is not one.
  static std::optional<Ledger> from_json(const nlohmann::json& saved);
  nlohmann::json to_json() const;

  // A mature coin of `velk` to a standard address. The `nth` repeat of the same address and amount
  // is the same coin, so starting again with the same list funds nothing twice. False when that
  // coin exists already; error text for a bad address or amount. `time_ms` dates it in histories.
  std::variant<bool, std::string> fund(const std::string& address, std::uint64_t velk, unsigned nth,
                                       std::uint64_t time_ms = 0);

  // Checks a submit record against every rule; accepted payments go into the next block.
  std::variant<std::string, Rejected> submit(const nlohmann::json& body);

  // One block: the waiting payments, and the reward to `miner` (a standard address) when given.
  BlockMade make_block(std::uint64_t now_ms, const std::optional<std::string>& miner);

  std::uint64_t virtual_daa() const { return daa_; }
  std::uint64_t blue_score() const { return blue_score_; }
  std::uint64_t block_count() const { return block_count_; }
  const std::string& tip_hash() const { return tip_; }
  std::size_t waiting() const { return mempool_.size(); }

  // Explorer views of one address.
  std::uint64_t balance(const std::string& address) const;
  nlohmann::json utxos(const std::string& address) const;
  nlohmann::json history(const std::string& address, std::size_t limit, std::size_t offset) const;
  nlohmann::json transaction(const std::string& tx_id) const;  // null when unknown

 private:
  struct Waiting {
    nlohmann::json body;  // as posted, so a restart can check it again
    Tx tx;
    std::string id;
  };

  std::variant<Waiting, Rejected> check(const nlohmann::json& body) const;
  void apply(const nlohmann::json& record);  // a confirmed transaction record: spend and create coins
  nlohmann::json record_of(const Waiting& w, std::uint64_t daa, std::uint64_t time_ms,
                           const std::string& block) const;
  nlohmann::json coinbase_record(const std::string& id, const std::string& address, std::uint64_t velk,
                                 std::uint64_t daa, std::uint64_t time_ms, const std::string& block) const;

  std::uint64_t daa_ = kGenesisDaa;
  std::uint64_t blue_score_ = 0;
  std::uint64_t block_count_ = 1;
  std::string tip_;
  std::map<Outpoint, Coin> coins_;
  std::set<Outpoint> reserved_;  // spent by a waiting payment
  std::vector<Waiting> mempool_;
  std::vector<nlohmann::json> txs_;  // confirmed, oldest first
  std::unordered_map<std::string, std::size_t> tx_by_id_;
  std::unordered_map<std::string, std::vector<std::size_t>> txs_by_address_;
  std::unordered_map<std::string, std::set<Outpoint>> unspent_by_address_;
};

}  // namespace devnet
