#pragma once

// Runs a piece of a test as an ordinary user, in a child process: file modes then hold as they
// do for the people who use the program (root reads a file of mode 000), and a test can make
// files of another user. Only plain system calls run between the fork and the body, so that a
// child of a process with threads does not wait on a lock one of them held.
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace zorvi {

// The user that tests run ordinary work as when they run as root: "nobody".
inline constexpr uint32_t k_plain_uid = 65534;

inline bool running_as_root() {
    return ::geteuid() == 0;
}

// Gives `root` and everything under it to `uid`.
inline void give_tree(const std::filesystem::path& root, uint32_t uid) {
    std::error_code ec;
    (void)::lchown(root.c_str(), uid, uid);
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        (void)::lchown(it->path().c_str(), uid, uid);
    }
}

// Runs `body` in a child process as an ordinary user: as "nobody", owning `home` and all in it,
// when the tests run as root; else as the tests' own user. Answers what `body` answered (the
// failures it saw; empty for none), or how the child ended when it did not answer. `home` is
// the test's own again afterwards.
inline std::string as_plain_user(const std::filesystem::path& home,
                                 const std::function<std::string()>& body) {
    const bool root = running_as_root();
    if (root) {
        give_tree(home, k_plain_uid);
    }
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        return "no pipe to the child";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        std::string answer;
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(k_plain_uid) != 0 ||
                     ::setuid(k_plain_uid) != 0)) {
            answer = "cannot become the plain user";
        } else {
            answer = body();
        }
        size_t done = 0;
        while (done < answer.size()) {
            const ssize_t n = ::write(pipe_fds[1], answer.data() + done, answer.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string answer;
    char chunk[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0;) {
        answer.append(chunk, static_cast<size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (root) {
        give_tree(home, 0);
    }
    if (!WIFEXITED(status)) {
        return answer + "the child ended with signal " + std::to_string(WTERMSIG(status));
    }
    return answer;
}

} // namespace zorvi
