#pragma once
// One app per data folder: an exclusive lock on a file in that folder, held for the life of the
// process. The kernel drops it when the process ends, however it ends, so a crash never leaves a
// folder locked. Two apps on one folder would mean two registries, two nodes on one node folder
// and two page storages over one keystore.
#include <filesystem>
#include <string>
#include <utility>

namespace ovrel {

inline constexpr const char* kInstanceLockName = "instance.lock";

class InstanceLock {
public:
    InstanceLock() = default;
    explicit InstanceLock(int fd) : fd_(fd) {}
    ~InstanceLock();
    InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    bool held() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

enum class LockState { Taken, HeldElsewhere, Failed };

struct LockAttempt {
    LockState state;
    InstanceLock lock;  // held when state is Taken
    std::string error;  // when state is Failed
};

// Never waits. The folder is made if it is missing; an existing lock file is opened, not changed.
LockAttempt take_instance_lock(const std::filesystem::path& data_dir);

}  // namespace ovrel
