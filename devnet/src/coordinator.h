#pragma once
// A stand-in for the AI-mining coordinator: workers register, fetch tasks from an endless queue of
// label tasks (with known answers) and open tasks, submit answers and read their earnings. Tokens
// live in memory only, so after a restart every old token is an "unknown worker" and the page
// registers again; earnings are kept per worker id and survive. Not thread-safe.
#include <nlohmann/json.hpp>
#include <map>
#include <string>
#include <vector>

namespace devnet {

struct CoordTask {
  std::string ask;
  std::string input;
  std::vector<std::string> labels;  // empty: an open task
  std::string answer;               // the known label of a label task
};

const std::vector<CoordTask>& coordinator_tasks();

inline constexpr std::uint64_t kTaskShareVelk = 1'250'000;  // 0.0125 OVL per verified answer
inline constexpr std::uint64_t kTaskPauseMs = 3000;          // at most one task per worker this often
inline constexpr std::uint64_t kWorkerOnlineMs = 60'000;

class Coordinator {
 public:
  Coordinator() = default;
  // Earnings as `to_json` wrote them; a damaged record starts from nothing.
  explicit Coordinator(const nlohmann::json& saved);
  nlohmann::json to_json() const;

  // Each answers the JSON the page reads; `token` may be a random string from outside.
  nlohmann::json register_worker(const nlohmann::json& body, std::uint64_t now_ms);
  nlohmann::json next(const std::string& token, std::uint64_t now_ms);
  // True when the answer changed the earnings (the caller saves them).
  bool result(const nlohmann::json& body, std::uint64_t now_ms);
  nlohmann::json earnings(const std::string& token) const;
  nlohmann::json health(std::uint64_t now_ms) const;

 private:
  struct Worker {
    std::uint64_t earned_velk = 0;
    std::uint64_t verified = 0;
    std::uint64_t last_seen_ms = 0;
    std::uint64_t last_task_ms = 0;
    bool has_task = false;
  };
  struct Handed {
    std::string token;
    std::size_t task = 0;
    bool answered = false;
  };
  std::map<std::string, std::string> tokens_;  // token -> worker id
  std::map<std::string, Worker> workers_;      // worker id -> account
  std::map<std::string, Handed> handed_;       // task id -> who has it
  std::uint64_t next_task_ = 0;
};

}  // namespace devnet
