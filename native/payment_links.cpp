/*
 * Picks payment links out of the program's arguments and holds them in a LinkInbox until the
 * page's take_payment_links call empties it. The command keeps a reference to the inbox, which
 * therefore must outlive the table.
 */
#include "payment_links.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace ovrel {

namespace {
constexpr std::string_view kLinkScheme = "ovrel:";
}

bool is_payment_link_arg(std::string_view arg) {
    // A bare "ovrel:" is refused too, and the length test keeps std::equal from reading past the
    // end of arg.
    if (arg.size() <= kLinkScheme.size() || arg.size() > kMaxPaymentLinkLength) return false;
    return std::equal(kLinkScheme.begin(), kLinkScheme.end(), arg.begin(),
                      [](char want, char got) { return want == std::tolower(static_cast<unsigned char>(got)); });
}

std::vector<std::string> payment_links_in(std::span<const char* const> args) {
    std::vector<std::string> out;
    for (const char* arg : args)
        if (arg && is_payment_link_arg(arg)) out.emplace_back(arg);
    return out;
}

void LinkInbox::add(std::string link) {
    // With eight links waiting, a ninth pushes out the oldest.
    if (links_.size() == kKept) links_.erase(links_.begin());
    links_.push_back(std::move(link));
}

std::vector<std::string> LinkInbox::take() { return std::exchange(links_, {}); }

CommandTable payment_link_commands(LinkInbox& inbox) {
    return {
        {"take_payment_links", {}, [&inbox](Env&, const Args&, Reply r) { r(Answer::success(inbox.take())); }},
    };
}

}  // namespace ovrel
