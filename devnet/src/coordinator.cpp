/*
 * Hands out tasks from a fixed list, judges the answers and keeps a running account per worker.
 * Registering gives a token that leads to a worker id, and the id leads to the account; fetching a
 * task and reading earnings both start from that token. A handed-out task remembers the token it
 * went to, and its answer is accepted once, from that token alone. Only the earnings and the
 * verified counts are written out, so tokens and open tasks end with the object.
 */
#include "coordinator.h"

#include <sodium.h>


#include "bytes.h"

namespace devnet {

using nlohmann::json;

const std::vector<CoordTask>& coordinator_tasks() {
  // Some label tasks trip the model stand-in's keyword rule (a negation, a message with no keyword),
  // so some answers are wrong and earn nothing, as with a real small model.
  static const std::vector<CoordTask> tasks = {
      {"Classify the sentiment of the review.", "Great wallet, sending coins was fast.", {"Positive", "Negative"},
       "Positive"},
      {"Which topic is this headline about?", "Storm warning issued for the coast tonight",
       {"Sports", "Finance", "Weather"}, "Weather"},
      {"Summarise in one sentence.",
       "Proof-of-work chains order blocks by the work behind them, and every node can check that work.", {}, ""},
      {"Classify the sentiment of the review.", "Not good at all, I want a refund.", {"Positive", "Negative"},
       "Negative"},
      {"Is this message spam?", "You are a winner! Click to claim your free prize.", {"Spam", "Not spam"}, "Spam"},
      {"Which topic is this headline about?", "Team wins the match after a late goal",
       {"Sports", "Finance", "Weather"}, "Sports"},
      {"Is this message spam?", "Meeting moved to three o'clock, see you there.", {"Spam", "Not spam"},
       "Not spam"},
      {"Explain to a new user what a recovery phrase is for.", "", {}, ""},
  };
  return tasks;
}

// Missing counts read as 0. Restored accounts have a last-seen time of 0, which health takes as
// not seen yet.
Coordinator::Coordinator(const json& saved) {
  if (!saved.is_object() || !saved.contains("workers") || !saved["workers"].is_object()) return;
  for (const auto& [id, w] : saved["workers"].items()) {
    if (!w.is_object()) continue;
    Worker acc;
    acc.earned_velk = w.value("earnedVelk", std::uint64_t{0});
    acc.verified = w.value("verified", std::uint64_t{0});
    workers_[id] = acc;
  }
}

json Coordinator::to_json() const {
  json workers = json::object();
  for (const auto& [id, w] : workers_)
    workers[id] = {{"earnedVelk", w.earned_velk}, {"verified", w.verified}};
  return {{"workers", workers}};
}

// Registering an id again adds another token and leaves the account's earnings as they are;
// earlier tokens keep working.
json Coordinator::register_worker(const json& body, std::uint64_t now_ms) {
  if (!body.is_object() || !body.contains("id") || !body["id"].is_string() || body["id"].get<std::string>().empty())
    return {{"error", "a worker needs an id"}};
  const std::string id = body["id"];
  // 16 random bytes make a token of 32 hex characters.
  Bytes raw(16);
  randombytes_buf(raw.data(), raw.size());
  const std::string token = hex(raw);
  tokens_[token] = id;
  workers_[id].last_seen_ms = now_ms;
  return {{"token", token}};
}

json Coordinator::next(const std::string& token, std::uint64_t now_ms) {
  auto t = tokens_.find(token);
  if (t == tokens_.end()) return {{"error", "unknown worker"}};
  Worker& w = workers_[t->second];
  w.last_seen_ms = now_ms;
  // An empty object means nothing to do yet. After a task at 10000 ms, a call at 12999 gets
  // nothing and one at 13000 gets the next task. has_task lets the very first call through
  // whatever the clock reads.
  if (w.has_task && now_ms - w.last_task_ms < kTaskPauseMs) return json::object();
  const auto& tasks = coordinator_tasks();
  // The index is taken before the counter moves, so the first task is "task-1" with index 0. With
  // eight tasks in the list, "task-9" is index 0 again, under a fresh id.
  const std::size_t index = next_task_ % tasks.size();
  const std::string task_id = "task-" + std::to_string(++next_task_);
  handed_[task_id] = Handed{token, index, false};
  w.has_task = true;
  w.last_task_ms = now_ms;
  const CoordTask& task = tasks[index];
  json out = {{"taskId", task_id}, {"ask", task.ask}, {"input", task.input}};
  // The known answer is never sent; a missing "labels" member marks an open task.
  if (!task.labels.empty()) out["labels"] = task.labels;
  return out;
}

bool Coordinator::result(const json& body, std::uint64_t now_ms) {
  if (!body.is_object() || !body.contains("taskId") || !body["taskId"].is_string()) return false;
  if (!body.contains("token") || !body["token"].is_string()) return false;
  auto h = handed_.find(body["taskId"].get<std::string>());
  // The comparison is by token, not by worker: a worker that registers again cannot answer a task
  // handed to its earlier token.
  if (h == handed_.end() || h->second.answered || h->second.token != body["token"]) return false;
  auto t = tokens_.find(h->second.token);
  if (t == tokens_.end()) return false;
  // Set before the answer is judged, so a wrong answer uses up the task and cannot be followed by
  // a second guess.
  h->second.answered = true;
  Worker& w = workers_[t->second];
  w.last_seen_ms = now_ms;
  const CoordTask& task = coordinator_tasks()[h->second.task];
  // A missing or non-text answer becomes empty, which fails for both kinds of task.
  const std::string answer = body.contains("answer") && body["answer"].is_string() ? body["answer"].get<std::string>() : "";
  // "__error__" is what a worker sends when its model failed: never a verified answer.
  const bool verified = task.labels.empty() ? !answer.empty() && answer != "__error__" : answer == task.answer;
  if (!verified) return false;
  w.verified += 1;
  w.earned_velk += kTaskShareVelk;
  return true;
}

json Coordinator::earnings(const std::string& token) const {
  auto t = tokens_.find(token);
  if (t == tokens_.end()) return {{"error", "unknown worker"}};
  // The entry exists for each token, because registering creates both and workers are never
  // removed.
  const Worker& w = workers_.at(t->second);
  // Stored as whole velk and divided only for display: 1250000 becomes 0.0125.
  return {{"earned", static_cast<double>(w.earned_velk) / 1e8}, {"verified", w.verified}};
}

// A worker seen exactly kWorkerOnlineMs ago still counts as online.
json Coordinator::health(std::uint64_t now_ms) const {
  std::size_t online = 0;
  for (const auto& [id, w] : workers_)
    if (w.last_seen_ms != 0 && now_ms - w.last_seen_ms <= kWorkerOnlineMs) ++online;
  return {{"status", "ok"}, {"workers", online}};
}

}  // namespace devnet
