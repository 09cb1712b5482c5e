/*
 * Answers the runner's HTTP calls without any model. A chat request is parsed, its messages are
 * joined into one prompt, and that prompt becomes either a label picked by keywords or a
 * one-sentence echo, which is then wrapped in the JSON shape of the path called. Nothing is kept
 * between calls, so the same request gets the same answer.
 */
#include "model_runner.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

namespace devnet {

using nlohmann::json;

namespace {

std::string lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes above 127 can be as plain char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Keys and words must be lower case, because label_answer lowers both the label and the input
// before comparing.
const std::map<std::string, std::vector<std::string>>& keywords() {
  static const std::map<std::string, std::vector<std::string>> k = {
      {"positive", {"good", "great", "love", "excellent", "fast"}},
      {"negative", {"bad", "terrible", "hate", "awful", "broken", "slow"}},
      {"sports", {"match", "goal", "team", "score"}},
      {"finance", {"price", "market", "coin", "bank"}},
      {"weather", {"rain", "sun", "storm", "wind"}},
      {"spam", {"free", "winner", "click", "prize"}},
  };
  return k;
}

// The first label, in the task's order, with a keyword in the input; else the first label.
std::string label_answer(const std::string& input, const std::vector<std::string>& labels) {
  const std::string text = lower(input);
  for (const auto& label : labels) {
    auto it = keywords().find(lower(label));
    if (it == keywords().end()) continue;
    // Words match anywhere in the text, even inside a longer one: "goals" counts for "goal". A
    // label missing from the table is passed over, yet can still be returned as the fallback if it
    // is first.
    for (const auto& word : it->second)
      if (text.find(word) != std::string::npos) return label;
  }
  return labels.empty() ? "" : labels.front();
}

// Undoes the prompt's label list: "positive, negative." loses its final full stop and gives
// "positive" and "negative". An empty list gives one empty label, not none.
std::vector<std::string> split_labels(std::string list) {
  if (!list.empty() && list.back() == '.') list.pop_back();
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    auto comma = list.find(", ", start);
    out.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 2;
  }
  return out;
}

// Joins the text of all messages, whatever their role, with no separator. Content that is not a
// string is skipped, and a malformed request gives an empty prompt.
std::string prompt_of(const json& req) {
  if (!req.is_object() || !req.contains("messages") || !req["messages"].is_array()) return "";
  std::string prompt;
  for (const auto& m : req["messages"])
    if (m.is_object() && m.contains("content") && m["content"].is_string()) prompt += m["content"].get<std::string>();
  return prompt;
}

RunnerReply reply_json(const json& j) { return {200, j.dump()}; }

}  // namespace

std::string model_reply(const std::string& prompt) {
  static const std::string kLabels = "\nReply with exactly one of these labels and nothing else: ";
  static const std::string kInput = "\nInput: ";
  auto at = prompt.find(kLabels);
  // Both the opening and the label line must be there; otherwise the prompt is treated as ordinary
  // chat.
  if (prompt.rfind("Task: ", 0) == 0 && at != std::string::npos) {
    auto in = prompt.find(kInput);
    // The input is the text between the two markers. Each marker's only newline is its first
    // character, so they cannot overlap and the length cannot go below zero.
    std::string input = in != std::string::npos && in < at ? prompt.substr(in + kInput.size(), at - in - kInput.size()) : "";
    return label_answer(input, split_labels(prompt.substr(at + kLabels.size())));
  }
  const std::string text = trim(prompt);
  if (text.empty()) return "";
  // Only the first sentence or line is echoed: "Explain tides. Be brief" becomes "In short:
  // Explain tides."
  auto stop = text.find_first_of(".\n");
  return "In short: " + text.substr(0, stop == std::string::npos ? text.size() : stop) + ".";
}

RunnerReply runner_route(const std::string& method, const std::string& path, const std::string& body) {
  if (method == "GET" && path == "/api/tags")
    return reply_json({{"models", json::array({{{"name", kRunnerModel}, {"model", kRunnerModel}}})}});
  if (method == "GET" && path == "/v1/models")
    return reply_json({{"object", "list"}, {"data", json::array({{{"id", kRunnerModel}, {"object", "model"}}})}});
  if (method == "POST" && (path == "/api/chat" || path == "/v1/chat/completions")) {
    // With exceptions off, a parse failure comes back as a discarded value, which the next line
    // turns into a 400.
    json req = json::parse(body, nullptr, false);
    if (req.is_discarded() || !req.is_object()) return {400, json{{"error", "the body is not JSON"}}.dump()};
    const std::string model = req.value("model", std::string(kRunnerModel));
    if (model != kRunnerModel) return {404, json{{"error", "model '" + model + "' not found"}}.dump()};
    const std::string answer = model_reply(prompt_of(req));
    if (path == "/api/chat")
      return reply_json({{"model", model}, {"message", {{"role", "assistant"}, {"content", answer}}}, {"done", true}});
    return reply_json({{"object", "chat.completion"},
                       {"model", model},
                       {"choices", json::array({{{"index", 0},
                                                 {"message", {{"role", "assistant"}, {"content", answer}}},
                                                 {"finish_reason", "stop"}}})}});
  }
  return {404, json{{"error", "not found"}}.dump()};
}

}  // namespace devnet
