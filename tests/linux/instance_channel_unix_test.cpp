/*
 * Tests the Unix socket channel between instances: one InstanceChannelUnix serves a socket path
 * with a handler that gives each request its answer, and another asks with a text, the user id the
 * server must run as and a timeout. Serving happens on the default GLib main context, so each ask
 * runs on another thread while this thread turns the loop. The tests cover the socket's mode, the
 * peer's user id on both sides, a peer that sends nothing, a socket left by an ended server, and a
 * regular file that must not be replaced.
 */
#include "fakes/scoped_env.h"
#include "platform/linux/instance_channel_unix.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zorvi {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs `ask` on a thread of its own while this thread turns the main loop that serves it.
template <typename F> auto while_serving(F ask) {
    // The result is kept in an optional so its type needs no default constructor; done is atomic
    // because the asking thread writes it while this thread reads it.
    std::optional<decltype(ask())> result;
    std::atomic<bool> done{false};
    std::thread asker([&] {
        result.emplace(ask());
        done = true;
        // Without the wakeup the blocking iteration below could sleep on with nothing left to
        // dispatch, and the loop would not see done.
        g_main_context_wakeup(nullptr);
    });
    while (!done) {
        g_main_context_iteration(nullptr, TRUE);
    }
    asker.join();
    // join comes before the result is read, so the asking thread's write to it is complete.
    return std::move(*result);
}

// The user the tests expect the serving side to run as: the test process itself.
const uint32_t k_uid = static_cast<uint32_t>(getuid());

// A channel served at "zorvi-0.sock" in a folder of its own, answering `answer` to every request
// and keeping each one.
struct Served {
    // socket is built from folder.path() in the initialiser list, which works because folder is
    // declared first and so is constructed first.
    explicit Served(std::string answer) : socket(folder.path() / "zorvi-0.sock") {
        auto started = channel.serve(socket, [this, answer](const ChannelRequest& r) {
            seen.push_back(r);
            return answer;
        });
        // gtest evaluates the streamed text only when the check fails, so error() is read only
        // when serving did not start.
        EXPECT_TRUE(started) << started.error().long_text();
    }
    TempFolder folder;
    fs::path socket;
    InstanceChannelUnix channel;
    std::vector<ChannelRequest> seen;
};

TEST(InstanceChannelUnix, AnswersALineAndNamesThePeersUser) {
    Served served("ok");
    const fs::path& socket = served.socket;
    const auto& seen = served.seen;
    // Mode 0600: only the owning user may connect to the socket.
    EXPECT_EQ(fs::status(socket).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    InstanceChannelUnix asking;
    auto answer = while_serving([&] { return asking.ask(socket, "capture", k_uid, 2000ms); });
    ASSERT_TRUE(answer) << answer.error().long_text();
    EXPECT_EQ(*answer, "ok");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].peer_uid, k_uid);
    EXPECT_EQ(seen[0].text, "capture");

    // An instance of another user than the one expected is not sent anything.
    auto other = while_serving([&] { return asking.ask(socket, "capture", k_uid + 1, 2000ms); });
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().short_text(),
              socket.string() + " is served by user " + std::to_string(k_uid));
    EXPECT_EQ(seen.size(), 1u);
}

TEST(InstanceChannelUnix, APeerThatSaysNothingIsDroppedAndTheNextOneAnswered) {
    Served served("ok");
    const fs::path& socket = served.socket;
    // A raw client connects and sends nothing, and it stays open for the whole ask below; the ask
    // must still be answered within its timeout.
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    ASSERT_EQ(connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    InstanceChannelUnix asking;
    auto answer = while_serving([&] { return asking.ask(socket, "capture", k_uid, 3000ms); });
    close(silent);
    ASSERT_TRUE(answer) << answer.error().long_text();
    EXPECT_EQ(served.seen.size(), 1u);
}

TEST(InstanceChannelUnix, ReplacesASocketLeftBehindButNothingElse) {
    TempFolder folder;
    const fs::path socket = folder.path() / "zorvi-0.sock";
    {
        // This channel serves and is destroyed at the end of the block, before the stale socket is
        // made.
        InstanceChannelUnix ended;
        ASSERT_TRUE(ended.serve(socket, [](const ChannelRequest&) { return std::string("x"); }));
    }
    // A socket file of a process that was killed stays behind.
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    // Binding and then closing without unlinking leaves a socket file on which nothing listens,
    // which serve must replace.
    ASSERT_EQ(bind(left, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(left);
    InstanceChannelUnix served;
    ASSERT_TRUE(served.serve(socket, [](const ChannelRequest&) { return std::string("ok"); }));
    InstanceChannelUnix asking;
    auto answer = while_serving([&] { return asking.ask(socket, "capture", k_uid, 2000ms); });
    ASSERT_TRUE(answer) << answer.error().long_text();

    const fs::path file = folder.path() / "zorvi-1.sock";
    std::ofstream(file) << "not ours";
    InstanceChannelUnix refused;
    // A regular file at the path makes serve fail, and the file must still be there afterwards.
    EXPECT_FALSE(refused.serve(file, [](const ChannelRequest&) { return std::string("ok"); }));
    EXPECT_TRUE(fs::is_regular_file(file));

    // Nobody serves: the asker hears so at once.
    auto nobody = asking.ask(folder.path() / "zorvi-2.sock", "capture", k_uid, 2000ms);
    EXPECT_FALSE(nobody);
}

TEST(InstanceChannelUnix, TheServedSideLearnsTheUserOfAProcessOfAnotherUser) {
    if (getuid() != 0) {
        GTEST_SKIP() << "needs root to start a process of another user";
    }
    Served served("refused");
    const fs::path& socket = served.socket;
    // Opened up so that the other user can reach it at all.
    fs::permissions(served.folder.path(), fs::perms::all);
    fs::permissions(socket, fs::perms::all);
    // The child drops to user and group 65534, the group first, since after setuid an unprivileged
    // process can no longer change its group. Exit codes: 3 when dropping fails, 4 when the ask
    // fails or gets another answer, 0 on success.
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(3);
        }
        InstanceChannelUnix asking;
        auto answer = asking.ask(socket, "capture", 0, 2000ms);
        _exit(answer && *answer == "refused" ? 0 : 4);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    // The parent cannot block in waitpid: the server runs on this thread's main context, so it
    // polls the child with WNOHANG and turns the loop between polls.
    while (waitpid(child, &status, WNOHANG) == 0) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(served.seen.size(), 1u);
    // The serving side recorded the child's user, not its own.
    EXPECT_EQ(served.seen[0].peer_uid, 65534u);
}

} // namespace
} // namespace zorvi
