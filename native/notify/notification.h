#pragma once
// A desktop notification as the page asks for one: which kind of event, a title and a body.
// Everything here is read from the page's arguments and made safe to show before the shell
// hands it to the desktop; no GLib, so every refusal is tried in a table test.
#include <cstddef>
#include <string>
#include <string_view>

#include "bridge/command.h"
#include "result.h"

namespace ovrel {

// The events the app tells about while its window is in the background. The set is closed: a
// kind outside it is refused rather than shown, so the page cannot invent new ones.
enum class NotificationKind { Payment, Block, Ended };

struct Notification {
    NotificationKind kind;
    std::string title;
    std::string body;
};

// Far above the page's own texts; a desktop shows little more of a bubble anyway.
inline constexpr std::size_t kMaxTitleChars = 64;
inline constexpr std::size_t kMaxBodyChars = 240;

// "payment", "block", "ended".
const char* kind_name(NotificationKind kind);

// The kind the page named, or an error text that names the accepted ones.
Result<NotificationKind> parse_kind(std::string_view name);

// Plain text of at most `max_chars` characters: control characters become blanks (line feeds
// too, unless `keep_lines`), the ends are trimmed, and a longer text is cut at a character
// boundary with "…" as its last character.
std::string plain_text(std::string_view text, std::size_t max_chars, bool keep_lines);

// The text with <, > and & replaced by look-alikes. A notification service that reads bodies
// as markup (many do) would otherwise take them as tags, and GLib passes the body on as it is;
// escaping them instead would show "&amp;" on the services that do not.
std::string without_markup(std::string_view text);

// The notification from the arguments `kind`, `title`, `body` (already strings); the body is
// plain text without markup characters.
Result<Notification> read_notification(const Args& args);

}  // namespace ovrel
