/*
 * Takes an exclusive, non-waiting flock on "<runtime folder>/<name>.lock" and keeps the descriptor
 * open as long as the lock is held, so closing it in the destructor releases the lock.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/folders.h"
#include "platform/trace.h"

namespace calvorn::platform {

InstanceLock::InstanceLock(std::string_view name) : name_(name) {}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool InstanceLock::TryAcquire() {
    // Cleared first, so a failure caused only by another holder leaves it empty.
    problem_.clear();
    if (fd_ >= 0) {
        return true;
    }
    if (!IsValidLocalName(name_)) {
        TraceFormat("invalid instance lock name '%s'", name_.c_str());
        problem_ = "invalid instance lock name '" + name_ + "'";
        return false;
    }
    const std::optional<std::filesystem::path> folder = RuntimeFolder(&problem_);
    if (!folder) {
        return false;
    }
    const std::filesystem::path file = *folder / (name_ + ".lock");
    // O_NOFOLLOW refuses a symbolic link planted at the lock's name.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        TraceFormat("cannot open the instance lock %s", file.c_str());
        problem_ = "cannot open the instance lock " + file.string() + " (" + ErrorText(error) + ")";
        return false;
    }
    int result;
    do {
        // flock locks belong to the open file, so a second InstanceLock of the same name in this
        // process also fails here; EINTR is retried.
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

}  // namespace calvorn::platform
