#pragma once
// One HTTP exchange on the page's behalf, used to reach the user's local model runner. A plain
// relay: it knows nothing of the services it reaches and hands back the body as text.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/command.h"
#include "result.h"

namespace ovrel {

struct HttpLimits {
    // A model may take minutes to answer; listing models or a health probe should not.
    std::chrono::milliseconds post{180000};
    std::chrono::milliseconds get{10000};
    // The page parses what comes back as JSON in one piece; a runner gone wrong must not fill
    // the memory of the window's process.
    std::size_t max_body = 16u * 1024u * 1024u;
};

struct HttpRequest {
    std::string method;
    std::string url;
    std::string body;
    std::optional<std::string> auth;
};

// "post" in any letter case, exactly four bytes; everything else is a GET.
bool selects_post(std::string_view method);

// Performs the exchange and waits for it (up to the limit of its method): the body of a
// response below 400, or a description of what went wrong.
Result<std::string> http_exchange(const HttpRequest& req, const HttpLimits& limits = {});

// The `local_http` command: the exchange runs on the worker, so the window and every other
// command keep answering during a long model answer.
void relay_http(Env& env, HttpRequest req, Reply reply, const HttpLimits& limits = {});

}  // namespace ovrel
