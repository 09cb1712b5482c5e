#pragma once
// Payment links ("ovrel:<address>?amount=…") given to the app on its command line, by the desktop
// when the user opens one, or by a second launch handed over to the running window. The native
// side only picks them out and keeps them until the page takes them: reading a link is the
// page's business.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command.h"

namespace ovrel {

// Longer arguments are not links anyone means; the page refuses them the same way.
inline constexpr std::size_t kMaxPaymentLinkLength = 2048;

// An argument that begins with "ovrel:" (any case) and is not absurdly long.
bool is_payment_link_arg(std::string_view arg);

// The payment links among `args` (argv without the program name), in order.
std::vector<std::string> payment_links_in(std::span<const char* const> args);

// Links waiting for the page. A page that never takes them (it failed to load) must not let a
// launcher script grow the app without end, so only the latest few are kept.
class LinkInbox {
public:
    static constexpr std::size_t kKept = 8;
    void add(std::string link);
    std::vector<std::string> take();

private:
    std::vector<std::string> links_;
};

// take_payment_links: the waiting links, oldest first; each is answered once.
CommandTable payment_link_commands(LinkInbox& inbox);

}  // namespace ovrel
