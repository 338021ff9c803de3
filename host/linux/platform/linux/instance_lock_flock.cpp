/*
 * Holds an exclusive, non-blocking flock on a lock file owned by the current user. try_hold
 * answers false when another process holds the lock. The descriptor stays open until destruction,
 * which releases the lock.
 */
#include "platform/linux/instance_lock_flock.h"

#include "platform/platform_failure.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvi {

InstanceLockFlock::~InstanceLockFlock() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

Result<bool> InstanceLockFlock::try_hold(const std::filesystem::path& file) {
    if (m_fd >= 0) {
        return platform_error(PlatformFailure::LockHeldAlready);
    }
    // Never through a link another program put there, and never waiting on a named pipe.
    const int fd =
        open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        return platform_error(PlatformFailure::PathRefused, {file.string(), std::strerror(errno)});
    }
    struct stat info {};
    // Only a regular file owned by the real user is accepted, so a lock file that another user put
    // there is refused.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid()) {
        close(fd);
        return platform_error(PlatformFailure::LockFileOfAnotherUser, {file.string()});
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        close(fd);
        // EWOULDBLOCK means another descriptor holds the lock, which is answered as false rather
        // than as an error.
        if (code == EWOULDBLOCK) {
            return false;
        }
        return platform_error(PlatformFailure::PathRefused, {file.string(), std::strerror(code)});
    }
    m_fd = fd;
    return true;
}

} // namespace zorvi
