#include "instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "os_error.h"

namespace ovrel {

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

LockAttempt take_instance_lock(const std::filesystem::path& data_dir) {
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    const auto path = data_dir / kInstanceLockName;
    // Close-on-exec: a child that outlives the app must not keep its folder locked.
    InstanceLock lock(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock.held()) return {LockState::Failed, {}, path.string() + ": " + os_error_text(errno)};
    // flock, not fcntl locks: it belongs to this open file, so a second open in the same process
    // is refused too, and closing some other descriptor on the file does not drop it.
    if (::flock(lock.fd(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return {LockState::HeldElsewhere, {}, {}};
        return {LockState::Failed, {}, path.string() + ": " + os_error_text(errno)};
    }
    return {LockState::Taken, std::move(lock), {}};
}

}  // namespace ovrel
