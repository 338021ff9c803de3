// The capture trigger of desktops without global shortcuts: a start with ZORVI_CAPTURE asks the
// running instance over the single instance's channel; a plain second start asks it for its
// settings window.
#include "capture_fixture.h"
#include "desktop/capture_hotkey.h"
#include "desktop/capture_trigger.h"
#include "fakes/fake_hotkeys.h"
#include "fakes/fake_instance_channel.h"

namespace zorvi {
namespace {

using ::testing::ElementsAre;

// The user id both sides run as; served requests from any other caller uid are refused, and asks
// from a starting process name it as the uid the socket must be served by.
constexpr uint32_t k_own_uid = 1000;

// The socket path is the lock path with its ".lock" ending swapped for ".sock" in the same folder,
// e.g. "/tmp/zorvi-1000/zorvi.lock" gives "/tmp/zorvi-1000/zorvi.sock".
TEST(CaptureTrigger, TheSocketLiesBesideTheLock) {
    EXPECT_EQ(channel_socket_path("/run/user/1000/zorvi-wayland_0.lock"),
              "/run/user/1000/zorvi-wayland_0.sock");
    EXPECT_EQ(channel_socket_path("/tmp/zorvi-1000/zorvi.lock"), "/tmp/zorvi-1000/zorvi.sock");
}

// Each test here starts with the instance already serving the fake channel for k_own_uid, so
// requests go straight through channel.request.
class ServedChannel : public CaptureFixture {
protected:
    ServedChannel() {
        screen.main_id = 1;
        // One 4 by 2 display at the origin, made the main one, so a capture has exactly one
        // display to grab, as the log lines below count.
        screen.add_display(1, 0, 0, 4, 2);
        // Serving is set up from the lock path; the socket path is derived from it, as served_at
        // shows.
        serve_instance_requests(app, channel, "/run/user/1000/zorvi-0.lock", k_own_uid);
    }
    // A capture counts as open while the shared session holds a value.
    bool has_session() {
        return app.state.session.with([](auto& s) { return s.has_value(); });
    }
    FakeInstanceChannel channel;
};

TEST_F(ServedChannel, OurOwnUsersRequestStartsACaptureAsTheHotKeyDoes) {
    EXPECT_EQ(channel.served_at, "/run/user/1000/zorvi-0.sock");
    EXPECT_EQ(channel.request(k_own_uid, "capture"), "ok");
    EXPECT_TRUE(has_session());
    // A channel request logs the same lines a hot-key capture does, the grab of the one display
    // and one prebuilt overlay window, with timings written as N.
    EXPECT_THAT(lines(), ElementsAre("收到截图请求", "截屏完成 1 个显示器，用时 Nms",
                                     "预建叠层窗口 1 个，用时 Nms"));
    // A second request while the capture is open is ignored the way a second key press is.
    clear_log();
    // The answer stays "ok" because the request itself was accepted; only the log shows that the
    // open capture made it a no-op.
    EXPECT_EQ(channel.request(k_own_uid, "capture"), "ok");
    EXPECT_THAT(lines(), ElementsAre("收到截图请求", "已有截图进行中，忽略"));
}

TEST_F(ServedChannel, OurOwnUsersRequestShowsTheSettingsWindowAndBringsItBack) {
    EXPECT_EQ(channel.request(k_own_uid, "settings"), "ok");
    EXPECT_THAT(lines(), ElementsAre("收到打开设置窗口的请求"));
    ASSERT_TRUE(shell.windows.count("settings"));
    EXPECT_EQ(shell.windows.at("settings").desc.page, "settings.html");
    EXPECT_TRUE(shell.windows.at("settings").visible);
    EXPECT_TRUE(shell.windows.at("settings").focused);
    // Showing settings opens no capture session.
    EXPECT_FALSE(has_session());
    // Started again while the window lies minimised behind others: the same window comes back.
    shell.windows.at("settings").minimized = true;
    shell.windows.at("settings").focused = false;
    EXPECT_EQ(channel.request(k_own_uid, "settings"), "ok");
    // Still one build: the second request restores and focuses the existing window instead of
    // building another.
    EXPECT_EQ(shell.builds, 1);
    EXPECT_FALSE(shell.windows.at("settings").minimized);
    EXPECT_TRUE(shell.windows.at("settings").focused);
}

TEST_F(ServedChannel, RequestsOfOtherUsersAndUnknownOnesStartNothing) {
    struct Row {
        const char* name;
        uint32_t uid;
        const char* text;
        const char* answer;
        std::vector<std::string> lines;
    };
    // Any uid but our own is refused with a log line naming it, root included; a text that is not
    // exactly "capture" or "settings", even with one trailing blank, answers "unknown" and logs
    // nothing.
    const Row rows[] = {
        {"another user",
         1001,
         "capture",
         "refused",
         {"拒绝了用户 1001 的请求：只接受本用户的请求"}},
        {"another user's settings request",
         1001,
         "settings",
         "refused",
         {"拒绝了用户 1001 的请求：只接受本用户的请求"}},
        {"root is another user too",
         0,
         "capture",
         "refused",
         {"拒绝了用户 0 的请求：只接受本用户的请求"}},
        {"an unknown request", k_own_uid, "quit", "unknown", {}},
        {"the request with a blank after it", k_own_uid, "capture ", "unknown", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        clear_log();
        EXPECT_EQ(channel.request(row.uid, row.text), row.answer);
        EXPECT_EQ(lines(), row.lines);
        EXPECT_FALSE(has_session());
        // Whatever the row, no screen is grabbed and no window is built.
        EXPECT_TRUE(screen.grabs.empty());
        EXPECT_TRUE(shell.windows.empty());
    }
}

// A start of the program, with the log lines it writes.
class StartingProcess : public CaptureFixture {};

TEST_F(StartingProcess, AChannelThatCannotBeServedIsLoggedAndStartUpGoesOn) {
    FakeInstanceChannel channel;
    channel.serve_error = "/run/user/1000/zorvi-0.sock: Address already in use";
    // serve_instance_requests returns normally after a failed serve, so start-up goes on with only
    // the log line below recording the failure.
    serve_instance_requests(app, channel, "/run/user/1000/zorvi-0.lock", k_own_uid);
    EXPECT_THAT(lines(), ElementsAre("截图请求通道不可用（ZORVI_CAPTURE=1 "
                                     "的启动无法请本实例截图）：/run/user/1000/zorvi-0.sock: "
                                     "Address already in use"));
}

// Each row sets up one ask: the function returns the exit code, 0 only for the answer "ok" and 1
// for any other answer or a failed ask, and writes exactly one log line quoting the answer or the
// error.
TEST_F(StartingProcess, ASecondStartAsksTheRunningInstanceAndExitsByItsAnswer) {
    struct Row {
        const char* name;
        bool capture; // a start with ZORVI_CAPTURE, else a plain one
        std::optional<std::string> error;
        std::string answer;
        int code;
        std::string line;
    };
    const Row rows[] = {
        {"taken", true, std::nullopt, "ok", 0,
         "已请正在运行的 Zorvi 截图（/run/user/1000/zorvi-0.sock）"},
        {"refused", true, std::nullopt, "refused", 1,
         "请正在运行的 Zorvi 截图失败：回答是 refused"},
        {"another user's instance", true, "/run/user/1000/zorvi-0.sock is served by user 0", "", 1,
         "请正在运行的 Zorvi 截图失败：/run/user/1000/zorvi-0.sock is served by user 0"},
        {"nobody listens", true, "/run/user/1000/zorvi-0.sock: Connection refused", "", 1,
         "请正在运行的 Zorvi 截图失败：/run/user/1000/zorvi-0.sock: Connection refused"},
        {"settings shown", false, std::nullopt, "ok", 0,
         "已请正在运行的 Zorvi 打开设置窗口（/run/user/1000/zorvi-0.sock）"},
        {"an instance that knows no such request", false, std::nullopt, "unknown", 1,
         "请正在运行的 Zorvi 打开设置窗口失败：回答是 unknown"},
        {"settings of another user's instance", false,
         "/run/user/1000/zorvi-0.sock is served by user 0", "", 1,
         "请正在运行的 Zorvi 打开设置窗口失败：/run/user/1000/zorvi-0.sock is served by user 0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeInstanceChannel channel;
        // With ask_error set the ask fails with that text and the answer is never consulted, so
        // those rows leave it empty.
        channel.ask_error = row.error;
        channel.answer = row.answer;
        clear_log();
        const char* lock = "/run/user/1000/zorvi-0.lock";
        EXPECT_EQ(row.capture ? ask_running_instance_to_capture(channel, lock, k_own_uid)
                              : ask_running_instance_to_show_settings(channel, lock, k_own_uid),
                  row.code);
        EXPECT_THAT(lines(), ElementsAre(row.line));
        ASSERT_EQ(channel.asks.size(), 1u);
        EXPECT_EQ(channel.asks[0].path, "/run/user/1000/zorvi-0.sock");
        EXPECT_EQ(channel.asks[0].text, row.capture ? "capture" : "settings");
        // Only an instance of our own user is asked.
        EXPECT_EQ(channel.asks[0].serving_uid, k_own_uid);
    }
}

TEST_F(StartingProcess, TheSettingsPageLearnsWhetherTheProgramBindsItsOwnKey) {
    FakeHotKeys hotkeys;
    app.platform.hotkeys = &hotkeys;
    for (const bool global : {true, false}) {
        SCOPED_TRACE(global);
        hotkeys.global = global;
        // hotkey_support mirrors the facility's global flag as a one-field JSON reply, read once
        // per call.
        const Reply reply = hotkey_support(app, CommandCall{});
        EXPECT_EQ(reply.kind, Reply::Kind::Json);
        EXPECT_EQ(reply.text, global ? R"({"global":true})" : R"({"global":false})");
    }
}

} // namespace
} // namespace zorvi
