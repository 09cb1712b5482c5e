#include "node/log_window.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "procs/procs.h"

namespace ovrel {

namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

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
    Fd f{::open(path->c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) return "";

    off_t start = 0;
    struct stat st;
    if (::fstat(f.fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > max_bytes)
        start = st.st_size - static_cast<off_t>(max_bytes);
    ::lseek(f.fd, start, SEEK_SET);

    // Read what is there now; a log that grew since the fstat just gives a few more lines.
    std::string out;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return "";
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return window_text(std::move(out), start > 0);
}

}  // namespace ovrel
