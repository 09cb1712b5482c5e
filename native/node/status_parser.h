#pragma once
// Reads the node's sync state from the end of its log: pure text in, state out.
#include <string>
#include <string_view>

namespace ovrel {

struct SyncState {
    bool synced = false;
    std::string detail;  // the stage while syncing, "" when synced or unknown

    bool operator==(const SyncState&) const = default;
};

// The newest line that holds one of the daemon's sync texts decides; older lines are not looked
// at. A log without any of them reads as not synced with no detail.
SyncState parse_sync(std::string_view log_text);

}  // namespace ovrel
