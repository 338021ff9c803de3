/*
 * Passes one-line requests between processes over a Unix stream socket. serve binds the socket and
 * registers it with the GLib main loop, whose callback runs accept_waiting. Each waiting client
 * then goes to answer_one, which reads the peer's user and one line, calls the stored answer and
 * writes back its reply. ask is the other end: it connects, checks the server's user, sends a
 * line, closes its sending side and reads one line back.
 */
#include "platform/linux/instance_channel_unix.h"

#include "platform/platform_failure.h"

#include <glib-unix.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zorvi {
namespace {

// A request or an answer is one short line.
constexpr size_t k_max_line = 256;
// How long a connected process may take to send its line: the main thread waits that long.
constexpr std::chrono::milliseconds k_request_wait{500};

Error system_error(const std::filesystem::path& path, int code) {
    return platform_error(PlatformFailure::PathRefused, {path.string(), std::strerror(code)});
}

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // Room must stay for the terminating NUL that memcpy copies below; an empty path is refused
    // too.
    if (text.empty() || text.size() >= sizeof address.sun_path) {
        return system_error(path, ENAMETOOLONG);
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

void set_timeouts(int fd, std::chrono::milliseconds wait) {
    timeval tv{};
    // 500 ms gives 0 s and 500000 microseconds; 1500 ms gives 1 s and 500000 microseconds.
    tv.tv_sec = static_cast<time_t>(wait.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
    // With both directions bounded, a stalled peer makes read or send fail with EAGAIN or
    // EWOULDBLOCK instead of blocking.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

std::optional<uint32_t> peer_uid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(credentials.uid);
}

// Reads up to the first line feed, the end of the stream or the socket's timeout; nothing when
// the stream failed or ended before a line feed came with no byte at all.
std::optional<std::string> read_line(int fd) {
    std::string line;
    char buffer[64];
    // The cap is checked only before each read, so up to 63 bytes past 256 can arrive before the
    // loop stops; the resize after the loop cuts them back.
    while (line.size() < k_max_line) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        line.append(buffer, static_cast<size_t>(n));
        if (const size_t end = line.find('\n'); end != std::string::npos) {
            line.resize(end);
            return line;
        }
    }
    if (line.empty()) {
        return std::nullopt;
    }
    line.resize(std::min(line.size(), k_max_line));
    return line;
}

bool write_text(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // MSG_NOSIGNAL turns a peer that has gone into an EPIPE failure, instead of a SIGPIPE that
        // would end the process.
        const ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

gboolean on_connection(gint, GIOCondition, gpointer data) {
    static_cast<InstanceChannelUnix*>(data)->accept_waiting();
    return G_SOURCE_CONTINUE;
}

} // namespace

InstanceChannelUnix::~InstanceChannelUnix() {
    // The source is removed first, so the main loop cannot call back on a closed listener.
    if (m_source != 0) {
        g_source_remove(m_source);
    }
    if (m_listener >= 0) {
        close(m_listener);
        unlink(m_path.c_str());
    }
}

Result<void> InstanceChannelUnix::serve(const std::filesystem::path& path,
                                        std::function<std::string(const ChannelRequest&)> answer) {
    if (m_listener >= 0) {
        return platform_error(PlatformFailure::ChannelServedAlready);
    }
    auto address = socket_address(path);
    if (!address) {
        return address.error();
    }
    // The caller holds the instance lock, so a socket there belongs to an instance that ended.
    struct stat st {};
    // lstat does not follow links, so a link or any other file that is not a socket is refused
    // rather than deleted. A leftover socket is unlinked because bind fails on a path that exists.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            return system_error(path, EEXIST);
        }
        unlink(path.c_str());
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return system_error(path, errno);
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        const int code = errno;
        close(fd);
        return system_error(path, code);
    }
    // The folder is the user's own already; the socket is too.
    chmod(path.c_str(), 0600);
    if (listen(fd, 8) != 0) {
        const int code = errno;
        close(fd);
        unlink(path.c_str());
        return system_error(path, code);
    }
    // State is stored only after every step has succeeded, so a failed serve leaves the object
    // unserved and serve can be called again.
    m_listener = fd;
    m_path = path;
    m_answer = std::move(answer);
    m_source = g_unix_fd_add(fd, G_IO_IN, on_connection, this);
    return ok_result();
}

void InstanceChannelUnix::accept_waiting() {
    for (;;) {
        // The listener is non-blocking, so the loop ends on EAGAIN once no client is waiting.
        // Accepted clients are blocking, so the timeouts set in answer_one bound each read and
        // send.
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        answer_one(client);
        close(client);
    }
}

void InstanceChannelUnix::answer_one(int client) {
    const auto uid = peer_uid(client);
    // A client whose user cannot be read is closed without an answer.
    if (!uid) {
        return;
    }
    set_timeouts(client, k_request_wait);
    auto line = read_line(client);
    if (!line) {
        return;
    }
    const std::string reply = m_answer(ChannelRequest{*uid, *line});
    write_text(client, reply + "\n");
}

Result<std::string> InstanceChannelUnix::ask(const std::filesystem::path& path,
                                             const std::string& text, uint32_t serving_uid,
                                             std::chrono::milliseconds timeout) {
    auto address = socket_address(path);
    if (!address) {
        return address.error();
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return system_error(path, errno);
    }
    set_timeouts(fd, timeout);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        const int code = errno;
        close(fd);
        return system_error(path, code);
    }
    const auto uid = peer_uid(fd);
    // The check runs before anything is sent, so no text reaches a server of another user. A uid
    // that cannot be read fails just below instead.
    if (uid && *uid != serving_uid) {
        close(fd);
        return platform_error(PlatformFailure::ChannelServedByAnotherUser,
                              {path.string(), std::to_string(*uid)});
    }
    if (!uid || !write_text(fd, text + "\n")) {
        const int code = errno != 0 ? errno : EIO;
        close(fd);
        return system_error(path, code);
    }
    // Closing the sending side lets the server's read see the end of the stream.
    shutdown(fd, SHUT_WR);
    auto line = read_line(fd);
    // errno is saved before close can change it. EAGAIN or EWOULDBLOCK here means the receive
    // timeout passed.
    const int code = errno;
    close(fd);
    if (!line) {
        return platform_error(code == EAGAIN || code == EWOULDBLOCK
                                  ? PlatformFailure::NoAnswerInTime
                                  : PlatformFailure::ChannelNoAnswer,
                              {path.string()});
    }
    return *line;
}

} // namespace zorvi
