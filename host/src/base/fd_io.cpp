/*
 * Loops raw read and write calls until the whole span has moved, retrying each call that EINTR
 * interrupts and turning any other stop into an errno value.
 */
#include "base/fd_io.h"

#include <unistd.h>

#include <cerrno>

namespace zorvi {

int write_all(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A call that moved zero bytes sets no errno, so EIO is returned for it; a negative count
        // returns the errno the call set.
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Reinterprets the text's chars as bytes so both overloads share one loop.
int write_all(int fd, std::string_view bytes) {
    return write_all(fd, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

int read_exact(int fd, std::span<uint8_t> dest) {
    size_t done = 0;
    while (done < dest.size()) {
        ssize_t n = ::read(fd, dest.data() + done, dest.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

} // namespace zorvi
