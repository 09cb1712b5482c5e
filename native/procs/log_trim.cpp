#include "procs/log_trim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "procs/posix_handles.h"

namespace ovrel {

namespace {

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Bytes [0, length) of `from` into `to`, in the kernel where it can.
bool copy_start(int from, int to, std::uint64_t length) {
    loff_t in = 0;
    while (static_cast<std::uint64_t>(in) < length) {
        ssize_t n = ::copy_file_range(from, &in, to, nullptr, length - static_cast<std::uint64_t>(in), 0);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return false;
        break;  // not offered here: copied by hand from where it stopped
    }
    char buf[65536];
    while (static_cast<std::uint64_t>(in) < length) {
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, length - static_cast<std::uint64_t>(in)));
        ssize_t n = ::pread(from, buf, want, in);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || !write_all(to, buf, static_cast<std::size_t>(n))) return false;
        in += n;
    }
    return true;
}

// The older part becomes <log>.1 through a fresh file of its own, renamed into place: a reader
// of <log>.1 never sees half of it, and nothing that sat at a temporary name is written through.
bool move_start_to_older(int fd, std::uint64_t length, const std::filesystem::path& log) {
    auto older = older_log(log);
    std::string tmpl = older.string() + ".XXXXXX";
    posix::Fd out(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (!out.valid()) return false;
    if (!copy_start(fd, out.get(), length) || ::rename(tmpl.c_str(), older.c_str()) != 0) {
        ::unlink(tmpl.c_str());
        return false;
    }
    return true;
}

bool rewrite_from(int fd, std::uint64_t keep, const std::filesystem::path& log) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size <= keep) return false;
    const std::uint64_t cut = size - keep;
    if (!move_start_to_older(fd, cut, log)) return false;
    std::string newest;
    char buf[65536];
    for (off_t at = static_cast<off_t>(cut);;) {
        ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        newest.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
    // Written back at the end, as the child writes: what it appended after the emptying stays.
    if (::ftruncate(fd, 0) != 0) return false;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);
    return write_all(fd, newest.data(), newest.size());
}

}  // namespace

std::filesystem::path older_log(const std::filesystem::path& log) {
    auto p = log;
    p += ".1";
    return p;
}

void keep_previous_log(const std::filesystem::path& log) {
    struct stat st;
    if (::lstat(log.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return;
    ::rename(log.c_str(), older_log(log).c_str());
}

bool trim_log(const std::filesystem::path& log, std::uint64_t limit, std::uint64_t keep, TrimWay way) {
    // Asked every second for every role: a short log costs one lstat.
    struct stat quick;
    if (::lstat(log.c_str(), &quick) != 0 || !S_ISREG(quick.st_mode) || static_cast<std::uint64_t>(quick.st_size) <= limit)
        return false;
    posix::Fd fd(::open(log.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid()) return false;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size <= limit) return false;
    keep = std::min(keep, limit);
    if (way == TrimWay::collapse) {
        const std::uint64_t block = st.st_blksize > 0 ? static_cast<std::uint64_t>(st.st_blksize) : 4096;
        const std::uint64_t cut = (size - keep) / block * block;
        if (cut > 0 && move_start_to_older(fd.get(), cut, log) &&
            ::fallocate(fd.get(), FALLOC_FL_COLLAPSE_RANGE, 0, static_cast<off_t>(cut)) == 0)
            return true;
    }
    return rewrite_from(fd.get(), keep, log);
}

}  // namespace ovrel
