/*
 * Reads a regular file through one descriptor. It opens the file without blocking, checks its type
 * and size with fstat on that same descriptor, then reads in 64 KiB chunks until end of file,
 * counting bytes against the limit as it goes. Every failure after the open closes the descriptor
 * through the fail helper, which turns the errno into the system's message.
 */
#include "base/file_read.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zorvi {
namespace {

Error system_error(int err) {
    return Error(std::generic_category().message(err));
}

} // namespace

Result<std::string> read_whole_file(const std::filesystem::path& path, size_t max_bytes) {
    // Non-blocking, so that a named pipe is refused below instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return system_error(errno);
    }
    auto fail = [fd](int err) -> Result<std::string> {
        ::close(fd);
        return system_error(err);
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return fail(errno);
    }
    if (S_ISDIR(st.st_mode)) {
        return fail(EISDIR);
    }
    if (!S_ISREG(st.st_mode)) {
        return fail(EINVAL);
    }
    // The size from fstat only refuses a file already too big; the loop below still counts what is
    // actually read.
    if (static_cast<uintmax_t>(st.st_size) > max_bytes) {
        return fail(EFBIG);
    }
    std::string bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return fail(errno);
        }
        if (n == 0) {
            break;
        }
        // Written as a subtraction so the sum cannot overflow: with max_bytes 10 and 8 already
        // read, a chunk of 3 is refused since 3 > 2.
        if (static_cast<size_t>(n) > max_bytes - bytes.size()) {
            return fail(EFBIG);
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

} // namespace zorvi
