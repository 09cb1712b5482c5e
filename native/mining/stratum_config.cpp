/*
 * Builds the bridge's settings as text and writes them over config.yaml in the given folder,
 * reporting the first file error as text.
 */
#include "mining/stratum_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "coin.h"
#include "os_error.h"
#include "procs/posix_handles.h"

namespace ovrel {

std::string stratum_config_text() {
    return "stratum_port: :" + std::to_string(kStratumPort) +
           "\n"
           "ovreld_address: localhost:22110\n"
           "min_share_diff: 4\n"
           "extranonce_size: 2\n"
           "print_stats: true\n"
           "log_to_file: false\n";
}

std::filesystem::path stratum_dir(const std::filesystem::path& app_data) { return app_data / "stratum"; }

std::optional<std::string> write_stratum_config(const std::filesystem::path& dir) {
    std::error_code ignored;  // a folder that cannot be made shows up as the open's error
    std::filesystem::create_directories(dir, ignored);
    auto path = dir / "config.yaml";
    // Truncating keeps the tail of a longer, older file from following the new text; close-on-exec
    // keeps the descriptor out of spawned programs.
    posix::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.valid()) return os_error_text(errno);
    const std::string text = stratum_config_text();
    std::string_view rest = text;
    // One write may take only part: with 150 bytes left and 100 taken, the next round sends the
    // last 50.
    while (!rest.empty()) {
        ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n < 0) {
            // Interrupted before any byte was taken, so rest still holds and is sent again.
            if (errno == EINTR) continue;
            return os_error_text(errno);
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
    return std::nullopt;
}

}  // namespace ovrel
