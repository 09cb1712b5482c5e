#pragma once
// What travels on the page's message channel, read and written without GTK so that every
// hostile shape can be tried in a unit test. A message is a JSON text:
//   {"token": "<per-run secret>", "name": "<command>", "args": {...}}   (args optional, or null)
// Nothing else is accepted: any other member, or a member of another type, is refused.
#include <cstddef>
#include <string>
#include <string_view>

#include "bridge/command.h"
#include "result.h"

namespace ovrel {

// The one answer a message that is not a well-formed call gets.
inline constexpr const char* kRefused = "refused";

// Far above any real call (the largest is a relayed request body) and below what would hurt.
inline constexpr std::size_t kMaxMessageBytes = 32u << 20;
// A real call nests three deep (message, args, the pool engine's argument list).
inline constexpr int kMaxMessageDepth = 32;

struct Call {
    std::string name;
    json args;  // always an object
};

// Reads one message; Error{kRefused} for anything that is not exactly a call carrying `token`.
Result<Call> read_call(std::string_view text, const std::string& token);

// Deepest nesting of arrays and objects in a JSON text (strings are skipped); it stops counting
// once past `limit`, so a hostile text costs one pass at most.
int nesting_depth(std::string_view text, int limit);

// The error texts travel JSON-encoded: the channel's error path carries a C string, which would
// cut a text at its first NUL (a command name may hold one). The page's side decodes it.
std::string encode_error(const std::string& text);

}  // namespace ovrel
