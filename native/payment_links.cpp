#include "payment_links.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace ovrel {

namespace {
constexpr std::string_view kLinkScheme = "ovrel:";
}

bool is_payment_link_arg(std::string_view arg) {
    if (arg.size() <= kLinkScheme.size()) return false;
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
    if (link.size() > kMaxPaymentLinkLength) {
        ++waiting_.too_long;
        return;
    }
    auto& links = waiting_.links;
    if (links.size() == kKept) {
        links.erase(links.begin());
        ++waiting_.too_many;
    }
    links.push_back(std::move(link));
}

TakenLinks LinkInbox::take() { return std::exchange(waiting_, {}); }

CommandTable payment_link_commands(LinkInbox& inbox) {
    return {
        {"take_payment_links", {},
         [&inbox](Env&, const Args&, Reply r) {
             auto taken = inbox.take();
             r(Answer::success(json{{"links", std::move(taken.links)},
                                    {"too_long", taken.too_long},
                                    {"too_many", taken.too_many},
                                    {"kept", LinkInbox::kKept}}));
         }},
    };
}

}  // namespace ovrel
