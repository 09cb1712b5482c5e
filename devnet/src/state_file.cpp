/*
 * Loads and replaces whole JSON files, keeping no state between calls, and returns each failure as
 * text that starts with the path it concerns.
 */
#include "state_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "fd.h"

namespace devnet {

Result<std::optional<nlohmann::json>> read_state(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return std::optional<nlohmann::json>{};
    return Error{path + ": " + std::strerror(errno)};
  }
  std::stringstream text;
  text << in.rdbuf();
  // The false argument makes the parser return a discarded value instead of throwing, so a damaged
  // or empty file ends as error text.
  auto value = nlohmann::json::parse(text.str(), nullptr, false);
  if (value.is_discarded()) return Error{path + ": not a JSON file"};
  return std::optional<nlohmann::json>{std::move(value)};
}

std::optional<std::string> write_state(const std::string& path, const nlohmann::json& value) {
  const std::string tmp = path + ".tmp";
  const std::string text = value.dump();
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd.valid()) return tmp + ": " + std::strerror(errno);
  std::size_t done = 0;
  // write may take only part of the text, so done marks where the next call resumes.
  while (done < text.size()) {
    ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return tmp + ": " + std::strerror(errno);
    done += static_cast<std::size_t>(n);
  }
  const bool synced = ::fsync(fd.get()) == 0;
  // Closing can overwrite errno, so the flush's own reason is kept before close runs.
  const int sync_errno = errno;
  if (!fd.close() || !synced) return tmp + ": " + std::strerror(synced ? errno : sync_errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return path + ": " + std::strerror(errno);
  return std::nullopt;
}

}  // namespace devnet
