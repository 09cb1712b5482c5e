/*
 * Screens a text from the page before it becomes a call: cheap limits first, then parsing, then a
 * check of each member. Error texts going the other way are encoded as JSON strings.
 */
#include "bridge/channel_message.h"

namespace ovrel {

int nesting_depth(std::string_view s, int limit) {
    int depth = 0, deepest = 0;
    bool in_string = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (in_string) {
            // Steps over the escaped character, so the quote in \" does not end the string and
            // brackets after it stay uncounted.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
            if (deepest > limit) return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

Result<Call> read_call(std::string_view text, const std::string& token) {
    const Error refused{kRefused};
    // Size is tested first, so an oversized text is not even scanned, and depth is bounded before
    // the parser runs. Depth 32 passes, 33 is refused.
    if (text.size() > kMaxMessageBytes || nesting_depth(text, kMaxMessageDepth) > kMaxMessageDepth) return refused;
    // With exceptions off, malformed text comes back as a discarded value.
    json msg = json::parse(text, nullptr, false);
    if (msg.is_discarded() || !msg.is_object()) return refused;

    Call call{{}, json::object()};
    bool has_token = false, has_name = false;
    for (auto& [key, value] : msg.items()) {
        if (key == "token") {
            if (!value.is_string() || value.get_ref<const std::string&>() != token) return refused;
            has_token = true;
        } else if (key == "name") {
            if (!value.is_string()) return refused;
            call.name = value.get<std::string>();
            has_name = true;
        } else if (key == "args") {
            if (value.is_object())
                call.args = std::move(value);
            else if (!value.is_null())
                return refused;
        } else {
            return refused;
        }
    }
    // Members may come in any order, so completeness can be judged only after the loop.
    if (!has_token || !has_name) return refused;
    return call;
}

std::string encode_error(const std::string& text) {
    // Invalid UTF-8 is replaced; the default handler would throw.
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace ovrel
