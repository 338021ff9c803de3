/*
 * Drives setup_app against a FakePlatform wired into an App, with XDG_CONFIG_HOME pointed at a
 * temporary folder, and checks what setup stores and the exact log lines it writes. Each test
 * builds its fakes, calls wire before setup_app, and starts a LogCapture before the call so that
 * every start-up line is caught. The tests cover the order of the start-up lines, the notices
 * about screen permission and the status item, and the path named in the started line. They also
 * show that a status item with no icon folder or no host does not stop start-up.
 */
#include "app/setup.h"
#include "fakes/fake_platform.h"
#include "fakes/log_capture.h"
#include "fakes/scoped_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace zorvi {
namespace {

// A start with its own settings folder and neither the settings window nor the self-test.
struct PlainStart {
    // Both variables are unset so that the developer's own environment adds no settings window or
    // self-test to a start, which keeps the exact line counts of the tests that use this struct
    // valid.
    PlainStart() {
        // Setup reads cfg/app.zorvi.desktop/config.json under this folder. The folder need not
        // exist, and setup still succeeds.
        env.set("XDG_CONFIG_HOME", (tmp.path() / "cfg").string());
        env.unset("ZORVI_OPEN_SETTINGS");
        env.unset("ZORVI_SELFTEST");
    }
    // Members are destroyed in reverse order, so env restores the variables before tmp removes the
    // folder they point at.
    TempFolder tmp;
    ScopedEnv env;
};

TEST(SetupApp, StoresTheLoadedRecordAndLogsWhereTheFileIs) {
    TempFolder tmp;
    ScopedEnv env;
    env.set("XDG_CONFIG_HOME", (tmp.path() / "cfg").string());
    // Writes a file with language zh and a capture hot key that has blanks around it, to show how
    // setup stores values read from disk.
    std::filesystem::create_directories(tmp.path() / "cfg" / "app.zorvi.desktop");
    std::ofstream(tmp.path() / "cfg" / "app.zorvi.desktop" / "config.json")
        << R"({"general":{"language":"zh"},"hotkeys":{"capture":" Alt+Q "}})";

    FakePlatform fakes;
    App app;
    fakes.wire(app);
    LogCapture log;
    // On failure, long_text is streamed so that the assertion message carries the whole error
    // chain.
    auto r = setup_app(app);
    ASSERT_TRUE(r.ok()) << r.error().long_text();

    Config stored = app.state.config.get();
    EXPECT_EQ(stored.general.language, "zh");
    // Stored exactly as read; only set_config normalises.
    EXPECT_EQ(stored.hotkeys.capture, " Alt+Q ");
    // The file has no capture section, so this value does not come from the file.
    EXPECT_EQ(stored.capture.ocr_lang, "zh-Hans");

    // The started line ends with the full path of the file built from XDG_CONFIG_HOME and a
    // newline. It is searched for among all lines rather than at a fixed index.
    const std::string started = "[zorvi] 已启动。托盘菜单可退出。配置：" +
                                (tmp.path() / "cfg/app.zorvi.desktop/config.json").string() + "\n";
    auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), started), lines.end());
}

TEST(SetupApp, StartUpLinesComeInTheirOrder) {
    TempFolder tmp;
    ScopedEnv env;
    env.set("XDG_CONFIG_HOME", (tmp.path() / "cfg").string());
    // The variable is set to an empty string, yet lines[5] and the settings window show that its
    // presence alone is enough to open the settings window.
    env.set("ZORVI_OPEN_SETTINGS", "");
    env.unset("ZORVI_SELFTEST");

    FakePlatform fakes;
    // One display, id 7, is the main one, which gives exactly one pre-built overlay. The single
    // false access answer produces the permission request line at lines[3].
    fakes.screen.add_display(7, 0, 0, 800, 600);
    fakes.screen.main_id = 7;
    fakes.screen.access_answers = {false};
    App app;
    fakes.wire(app);
    LogCapture log;
    ASSERT_TRUE(setup_app(app).ok());

    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 6u);
    // The hot key is logged as the stored text "Cmd+Shift+A", even though it is registered under
    // its Linux name Super+Shift+A.
    EXPECT_EQ(lines[0], "[zorvi] 热键 Cmd+Shift+A 已注册\n");
    // This line carries a measured time, so only its prefix is fixed.
    EXPECT_TRUE(lines[1].starts_with("[zorvi] 预建叠层窗口 1 个，用时 ")) << lines[1];
    EXPECT_EQ(lines[2], "[zorvi] 已预建 1 个叠层窗口\n");
    EXPECT_EQ(lines[3], "[zorvi] 没有屏幕录制权限，请求授权。授权后需要重新启动 Zorvi。\n");
    EXPECT_TRUE(lines[4].starts_with("[zorvi] 已启动。托盘菜单可退出。配置：")) << lines[4];
    EXPECT_TRUE(lines[5].starts_with("[zorvi] 设置窗口：")) << lines[5];
    EXPECT_TRUE(fakes.shell.has_window("settings"));
}

// The hot key and the overlays need no status item: when its icon has nowhere to be kept, the
// program starts without one and says so once, instead of not starting at all.
TEST(SetupApp, StartsWithoutTheStatusItemWhenItsIconHasNowhereToBeKept) {
    PlainStart start;
    FakePlatform fakes;
    fakes.screen.add_display(7, 0, 0, 800, 600);
    fakes.screen.main_id = 7;
    // Makes the fake tray fail at the icon-placing step with a system-style text listing each
    // folder it tried.
    fakes.tray.fail_step = FakeTray::Step::IconPlace;
    fakes.tray.fail_text = "cannot create a folder for the status icon (/run/user/0: not a folder "
                           "that only this user can write to; /root/.cache: No space left on "
                           "device; /tmp/zorvi-0: not a private folder of this user)";
    // Nothing to show it on either: that line is not written for an item that is not there.
    fakes.tray.hosts = {false, false};
    App app;
    fakes.wire(app);
    LogCapture log;

    ASSERT_TRUE(setup_app(app).ok());

    // Items, separators and menu are built, and the list stops at "icon": the failure there means
    // no "status" step is ever attempted.
    EXPECT_EQ(fakes.tray.calls,
              (std::vector<std::string>{"item capture", "item settings", "item quit", "separator",
                                        "separator", "menu", "icon"}));
    EXPECT_FALSE(fakes.tray.status.has_value());
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "[zorvi] 热键 Cmd+Shift+A 已注册\n");
    // The notice wraps the step's error text in full-width parentheses. It comes right after the
    // hot key line and before the overlay lines.
    EXPECT_EQ(lines[1],
              "[zorvi] 状态栏图标无处存放，不显示状态栏图标；截图热键照常可用，结束进程（SIGTERM）"
              "即退出（cannot create a folder for the status icon (/run/user/0: not a folder "
              "that only this user can write to; /root/.cache: No space left on device; "
              "/tmp/zorvi-0: not a private folder of this user)）\n");
    EXPECT_TRUE(lines[2].starts_with("[zorvi] 预建叠层窗口 1 个，用时 ")) << lines[2];
    EXPECT_EQ(lines[3], "[zorvi] 已预建 1 个叠层窗口\n");
    EXPECT_TRUE(lines[4].starts_with("[zorvi] 已启动。")) << lines[4];
    // The capture hot key works without it.
    EXPECT_EQ(fakes.hotkeys.calls, std::vector<std::string>{"register Super+Shift+A"});
    // The overlay window is named after display id 7, so overlays are built with no status item.
    EXPECT_TRUE(fakes.shell.has_window("overlay-7"));
}

TEST(SetupApp, SaysOnceWhenNoHostCanShowTheStatusItem) {
    // The exact notice expected when neither kind of host is present.
    const std::string hidden =
        "[zorvi] 状态栏图标暂时无处显示（会话总线上没有 StatusNotifier 宿主，"
        "桌面也没有系统托盘），菜单用不了；截图热键照常可用，"
        "结束进程（SIGTERM）即退出\n";
    struct Row {
        const char* name;
        Tray::Hosts hosts;
        bool said;
    };
    // The two booleans are the StatusNotifier host and the legacy tray, in that order. Only the
    // row with neither expects the notice.
    const Row rows[] = {
        {"a status-item host", {true, false}, false},
        {"only the legacy tray", {false, true}, false},
        {"both", {true, true}, false},
        {"neither", {false, false}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh start, folder, fakes and App, so rows share no settings or log
        // lines.
        PlainStart start;
        FakePlatform fakes;
        fakes.tray.hosts = row.hosts;
        App app;
        fakes.wire(app);
        LogCapture log;
        ASSERT_TRUE(setup_app(app).ok());
        auto lines = log.lines();
        // The lines are counted rather than searched, so a notice written twice also fails.
        const auto said = std::count(lines.begin(), lines.end(), hidden);
        EXPECT_EQ(said, row.said ? 1 : 0);
        // The hot key is registered all the same.
        EXPECT_EQ(lines.at(0), "[zorvi] 热键 Cmd+Shift+A 已注册\n");
        if (row.said) {
            // Before the start-up line, whose advice it corrects.
            auto at = std::find(lines.begin(), lines.end(), hidden);
            // The check needs at least one line after the notice, and a started line must be among
            // those that follow.
            EXPECT_TRUE(std::next(at) != lines.end() &&
                        std::any_of(std::next(at), lines.end(), [](const std::string& l) {
                            return l.starts_with("[zorvi] 已启动。");
                        }));
        }
    }
}

} // namespace
} // namespace zorvi
