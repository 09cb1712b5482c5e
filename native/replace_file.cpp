#include "replace_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "os_error.h"
#include "procs/posix_handles.h"

namespace ovrel {

namespace {

// Writes all of `text`, through interrupted and short writes; answers errno, or 0.
int write_all(int fd, std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

std::optional<std::string> replace_file(const std::filesystem::path& path, std::string_view text) {
    std::string tmp = path.string() + ".XXXXXX";
    int err = 0;
    {
        // mkostemp creates the file exclusively (O_EXCL), mode 0600.
        posix::Fd fd(::mkostemp(tmp.data(), O_CLOEXEC));
        if (!fd.valid()) return os_error_text(errno);
        err = write_all(fd.get(), text);
        if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
    }
    if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        return os_error_text(err);
    }
    return std::nullopt;
}

}  // namespace ovrel
