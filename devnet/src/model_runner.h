#pragma once
// A stand-in for a local model runner: the model list and chat calls of Ollama and of
// OpenAI-compatible servers, answered deterministically. A label prompt is answered by a small
// keyword rule (so some answers are wrong); any other prompt gets a short fixed-form reply.
#include <nlohmann/json.hpp>
#include <string>

namespace devnet {

inline constexpr const char* kRunnerModel = "devnet-tiny";

std::string model_reply(const std::string& prompt);

struct RunnerReply {
  int status = 200;
  std::string body;
};

// GET /api/tags, POST /api/chat, GET /v1/models, POST /v1/chat/completions.
RunnerReply runner_route(const std::string& method, const std::string& path, const std::string& body);

}  // namespace devnet
