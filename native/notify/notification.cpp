#include "notify/notification.h"

#include <array>
#include <utility>

#include "text.h"
#include "utf8.h"

namespace ovrel {

namespace {

constexpr std::array<std::pair<NotificationKind, const char*>, 3> kKinds{{
    {NotificationKind::Payment, "payment"},
    {NotificationKind::Block, "block"},
    {NotificationKind::Ended, "ended"},
}};

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

// Bytes of the UTF-8 sequence that starts with `lead` (the text is known to be well formed).
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, encoded C2 80 to C2 9F).
bool is_control(std::string_view ch) {
    auto b = static_cast<unsigned char>(ch[0]);
    if (ch.size() == 1) return b < 0x20 || b == 0x7F;
    return ch.size() == 2 && b == 0xC2 && static_cast<unsigned char>(ch[1]) < 0xA0;
}

}  // namespace

const char* kind_name(NotificationKind kind) {
    for (const auto& [k, name] : kKinds)
        if (k == kind) return name;
    return "";
}

Result<NotificationKind> parse_kind(std::string_view name) {
    for (const auto& [k, known] : kKinds)
        if (name == known) return k;
    // The name is echoed only as far as it helps; it came from outside.
    std::string shown = plain_text(name, 32, false);
    return Error{"unknown notification kind \"" + shown + "\": it is payment, block or ended"};
}

std::string plain_text(std::string_view text, std::size_t max_chars, bool keep_lines) {
    if (!valid_utf8(text)) return "";
    std::string clean;
    clean.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::string_view ch = text.substr(i, sequence_length(static_cast<unsigned char>(text[i])));
        i += ch.size();
        if (is_control(ch))
            clean += (keep_lines && ch == "\n") ? '\n' : ' ';
        else
            clean += ch;
    }
    std::string_view kept = trim(clean);
    if (max_chars == 0) return "";

    // Where the text is cut if it is too long: after max_chars - 1 characters, leaving room
    // for the ellipsis.
    std::size_t chars = 0;
    std::size_t cut = 0;
    for (std::size_t i = 0; i < kept.size(); ++chars) {
        if (chars == max_chars - 1) cut = i;
        i += sequence_length(static_cast<unsigned char>(kept[i]));
    }
    if (chars <= max_chars) return std::string(kept);
    return std::string(trim(kept.substr(0, cut))) + std::string(kEllipsis);
}

std::string without_markup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '<')
            out += "\xEF\xB9\xA4";  // U+FE64
        else if (c == '>')
            out += "\xEF\xB9\xA5";  // U+FE65
        else if (c == '&')
            out += "\xEF\xBC\x86";  // U+FF06
        else
            out += c;
    }
    return out;
}

Result<Notification> read_notification(const Args& args) {
    auto kind = parse_kind(args["kind"].get<std::string>());
    if (!kind) return Error{kind.error()};
    const auto& title_in = args["title"].get_ref<const std::string&>();
    const auto& body_in = args["body"].get_ref<const std::string&>();
    if (!valid_utf8(title_in) || !valid_utf8(body_in)) return Error{"a notification's text must be UTF-8"};
    std::string title = plain_text(title_in, kMaxTitleChars, false);
    if (title.empty()) return Error{"a notification needs a title"};
    return Notification{*kind, std::move(title), without_markup(plain_text(body_in, kMaxBodyChars, true))};
}

}  // namespace ovrel
