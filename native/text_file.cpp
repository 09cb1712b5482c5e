/*
 * Carries whole texts between memory and disk. Writing checks only that the path names a file and
 * leaves the replacement to replace_file. Reading opens the path once and makes its checks and
 * reads on that one descriptor, so the file examined is the file returned.
 */
#include "text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os_error.h"
#include "replace_file.h"
#include "procs/posix_handles.h"
#include "utf8.h"

namespace ovrel {

std::optional<std::string> write_text_file(const std::filesystem::path& path, std::string_view text) {
    // A path ending in a slash, such as "notes/", has no file name and is refused too.
    if (path.empty() || !path.has_filename()) return std::string("No file name was given.");
    return replace_file(path, text);
}

Result<std::string> read_text_file(const std::filesystem::path& path, std::size_t max_bytes) {
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang here, before the
    // regular-file test below could refuse it.
    posix::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) return Error{os_error_text(errno)};
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Error{os_error_text(errno)};
    if (!S_ISREG(st.st_mode)) return Error{"This is not a file that can be read as text."};
    if (static_cast<std::size_t>(st.st_size) > max_bytes)
        return Error{"The file is too large (more than " + std::to_string(max_bytes / (1024 * 1024)) + " MiB)."};
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error{os_error_text(errno)};
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        // The file may grow while it is read; the bound holds for what is read, not what stat said.
        if (text.size() > max_bytes)
            return Error{"The file is too large (more than " + std::to_string(max_bytes / (1024 * 1024)) + " MiB)."};
    }
    // Tested on the whole text, because a multi-byte character may straddle two 64 KiB reads.
    if (!valid_utf8(text)) return Error{"The file is not text (UTF-8)."};
    return text;
}

}  // namespace ovrel
