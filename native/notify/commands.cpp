/*
 * Builds the notify command: its handler checks the page's arguments with read_notification,
 * passes the result to the injected notifier and answers with the outcome's name; refused
 * arguments are answered as a failure and never reach the notifier.
 */
#include "notify/commands.h"

namespace ovrel {

const char* delivery_name(Delivery d) {
    switch (d) {
        case Delivery::Sent:
            return "sent";
        case Delivery::Held:
            return "held";
        case Delivery::Unavailable:
            return "unavailable";
    }
    return "";
}

CommandTable notify_commands(Notifier notifier) {
    using A = ArgType;
    return {
        {"notify", {{"kind", A::String}, {"title", A::String}, {"body", A::String}},
         [notifier = std::move(notifier)](Env&, const Args& a, Reply r) {
             auto n = read_notification(a);
             if (!n) return r(Answer::failure(n.error()));
             // Calling an empty std::function throws, so a missing notifier is answered as
             // "unavailable".
             r(Answer::success(delivery_name(notifier ? notifier(*n) : Delivery::Unavailable)));
         }},
    };
}

}  // namespace ovrel
