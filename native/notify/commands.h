#pragma once
// The `notify` command: the page asks for a desktop notification; the desktop side decides
// whether it is shown. Its row of the command table is put together where the program starts.
#include <functional>

#include "bridge/command.h"
#include "notify/notification.h"

namespace ovrel {

// What became of a notification the page asked for.
enum class Delivery {
    Sent,         // handed to the desktop's notification service
    Held,         // the window has the focus: the user sees the page itself
    Unavailable,  // no desktop session to send it to
};

// "sent", "held", "unavailable": the command's answer.
const char* delivery_name(Delivery d);

// Shows a checked notification, or decides not to. Runs on the main thread.
using Notifier = std::function<Delivery(const Notification&)>;

// notify {kind, title, body}.
CommandTable notify_commands(Notifier notifier);

}  // namespace ovrel
