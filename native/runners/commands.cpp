/*
 * Takes the page's JSON arguments apart into typed strings and passes them with the reply to
 * relay_http, which returns before the exchange is done.
 */
#include "runners/commands.h"

#include "runners/local_http.h"

namespace ovrel {

namespace {

std::optional<std::string> opt_string(const json& v) {
    // Null becomes no token at all, while an empty string stays a token; get throws on a value of
    // another type.
    if (v.is_null()) return std::nullopt;
    return v.get<std::string>();
}

}  // namespace

void local_http(Env& env, const std::string& method, const std::string& url, const std::string& body,
                const std::optional<std::string>& auth, Reply reply) {
    relay_http(env, HttpRequest{method, url, body, auth}, std::move(reply));
}

CommandTable runner_commands() {
    using A = ArgType;
    return {
        {"local_http",
         {{"method", A::String}, {"url", A::String}, {"body", A::String}, {"auth", A::OptString}},
         [](Env& e, const Args& a, Reply r) {
             local_http(e, a["method"].get<std::string>(), a["url"].get<std::string>(),
                        a["body"].get<std::string>(), opt_string(a["auth"]), std::move(r));
         }},
    };
}

}  // namespace ovrel
