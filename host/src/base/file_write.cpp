/*
 * Opens or creates a file, writes all of the bytes, and on failure removes the file only when this
 * call created it.
 */
#include "base/file_write.h"

#include "base/fd_io.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zorvi {

int open_new_file(const std::filesystem::path& path, mode_t mode) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

std::error_code write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                           int flags, mode_t mode) {
    // Only with O_EXCL is the file known to be new; without it an existing file may have been
    // opened, so a failed write never unlinks it.
    const bool created = (flags & O_EXCL) != 0;
    int fd = created ? open_new_file(path, mode)
                     : ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, mode);
    if (fd < 0) {
        return {errno, std::generic_category()};
    }
    if (int err = write_all(fd, bytes); err != 0) {
        ::close(fd);
        if (created) {
            ::unlink(path.c_str());
        }
        return {err, std::generic_category()};
    }
    // A close that reports EINTR is taken as success; any other close error counts as a failed
    // write.
    if (::close(fd) != 0 && errno != EINTR) {
        std::error_code ec(errno, std::generic_category());
        if (created) {
            ::unlink(path.c_str());
        }
        return ec;
    }
    return {};
}

} // namespace zorvi
