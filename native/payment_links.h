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

// Longer links are not requests anyone means; they are refused unread, and the page is told.
inline constexpr std::size_t kMaxPaymentLinkLength = 2048;

// An argument that begins with "ovrel:" (any case) and has something after it, whatever its
// length: a link too long to read is still one the user opened, so it must not be passed on as
// some other argument, nor forgotten without a word.
bool is_payment_link_arg(std::string_view arg);

// The payment links among `args` (argv without the program name), in order.
std::vector<std::string> payment_links_in(std::span<const char* const> args);

// What the page takes: the waiting links, oldest first, and how many never reached it since the
// last take and why.
struct TakenLinks {
    std::vector<std::string> links;
    std::size_t too_long = 0;  // longer than kMaxPaymentLinkLength: refused, not kept
    std::size_t too_many = 0;  // pushed out by newer ones while the page did not take them
};

// Links waiting for the page. A page that never takes them (it failed to load) must not let a
// launcher script grow the app without end, so only the latest few are kept; the others are
// counted, so the page can say that some were lost.
class LinkInbox {
public:
    static constexpr std::size_t kKept = 8;
    void add(std::string link);
    TakenLinks take();

private:
    TakenLinks waiting_;
};

// take_payment_links: {"links": [...oldest first], "too_long": n, "too_many": n, "kept": kKept};
// each link and each count is answered once.
CommandTable payment_link_commands(LinkInbox& inbox);

}  // namespace ovrel
