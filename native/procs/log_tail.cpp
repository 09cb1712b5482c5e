#include "procs/log_tail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "procs/posix_handles.h"
#include "procs/procs.h"
#include "text.h"
#include "utf8.h"

namespace ovrel {

namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::optional<LogWindow> read_log_bytes(const std::filesystem::path& file, std::uint64_t max_bytes) {
    posix::Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;

    off_t start = 0;
    struct stat st;
    if (::fstat(fd.get(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) > max_bytes)
        start = st.st_size - static_cast<off_t>(max_bytes);
    ::lseek(fd.get(), start, SEEK_SET);

    // Read to the end as it is now; the size is only a hint, a growing log just gives more.
    LogWindow w{{}, start > 0};
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        w.bytes.append(buf, static_cast<size_t>(n));
    }
    return w;
}

std::string tail(const App& app, const std::string& log, std::uint64_t max_bytes) {
    auto path = logpath(app, log);
    if (!path) return "";
    auto w = read_log_bytes(*path, max_bytes);
    if (!w || !valid_utf8(w->bytes)) return "";
    return std::move(w->bytes);
}

std::string window_text(std::string bytes, bool cut) {
    if (cut) {
        // A UTF-8 character is at most four bytes, so at most three of its bytes can precede
        // the next character's start.
        size_t skip = 0;
        while (skip < 3 && skip < bytes.size() && continuation(bytes[skip])) ++skip;
        bytes.erase(0, skip);
    }
    return valid_utf8(bytes) ? bytes : std::string();
}

std::string read_log_window(const App& app, const std::string& log, std::uint64_t max_bytes) {
    auto path = logpath(app, log);
    if (!path) return "";
    auto w = read_log_bytes(*path, max_bytes);
    if (!w) return "";
    return window_text(std::move(w->bytes), w->cut);
}

std::vector<std::string> last_lines(std::string_view text, bool cut, std::size_t n) {
    std::vector<std::string> out;  // newest first while collecting
    size_t end = text.size();
    while (out.size() < n && end > 0) {
        size_t nl = text.rfind('\n', end - 1);
        size_t begin = nl == std::string_view::npos ? 0 : nl + 1;
        if (begin == 0 && cut) break;
        auto line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!trim(line).empty()) out.emplace_back(line);
        if (begin == 0) break;
        end = begin - 1;
    }
    return {out.rbegin(), out.rend()};
}

}  // namespace ovrel
