#pragma once
// Child logs stay bounded on the disk that also holds the keystore. A start keeps the previous
// run's log as <log>.log.1 (the record of why it ended) and begins an empty one; a log that grows
// over its limit while its child runs gives its older part to <log>.log.1 and goes on from its
// newest part. Children write with O_APPEND, so their writes keep landing at the end whatever
// the trim did before them.
#include <cstdint>
#include <filesystem>

namespace ovrel {

inline constexpr std::uint64_t kLogLimit = 16ull << 20;
// What a trimmed log keeps of its end: far more than any status reader's window (9000 bytes),
// so a reader sees the same newest lines right before and right after a trim.
inline constexpr std::uint64_t kLogKeep = 256ull << 10;

// How the older part leaves the log. `collapse` asks the file system to remove the start in
// place (ext4, xfs), exact however fast the child writes, and falls back to `copy` where that is
// not offered: the newest part is read, the file emptied and the part written back. A write of
// the child in the instant between the read and the emptying is lost there.
enum class TrimWay { collapse, copy };

std::filesystem::path older_log(const std::filesystem::path& log);

// Before a start: a log with something in it becomes <log>.1 (replacing the one there). An empty
// or missing log moves nothing, so a start that fails at once does not push out a crash's log.
void keep_previous_log(const std::filesystem::path& log);

// Trims `log` when it is longer than `limit`, keeping at least its last `keep` bytes (a collapse
// keeps up to one file-system block more). Answers whether it trimmed.
bool trim_log(const std::filesystem::path& log, std::uint64_t limit = kLogLimit, std::uint64_t keep = kLogKeep,
              TrimWay way = TrimWay::collapse);

}  // namespace ovrel
