/*
 * Tests how hot key text becomes Linux key names and menu labels, how capture dispatches cross
 * threads, how the tray menu handler reacts to ids, and how setup_app orders hot key registration
 * and tray building. QueueingShell takes the thread that constructs it as its main thread and
 * queues tasks posted from any other thread, so dispatches made off that thread can be counted.
 * Rig wires its fakes into an App, gives each test a private configuration folder, and routes the
 * global log sink into a vector. FakeTray records each build step as a string and can be told to
 * fail at one.
 */
#include "app/setup.h"
#include "assets/icons.h"
#include "base/log.h"
#include "config/config_file.h"
#include "desktop/capture_hotkey.h"
#include "desktop/tray_menu.h"
#include "fakes/fake_hotkeys.h"
#include "fakes/fake_screen.h"
#include "fakes/fake_shell.h"
#include "fakes/fake_tray.h"
#include "fakes/scoped_env.h"

#include <gtest/gtest.h>

#include <fstream>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zorvi {
namespace {

using namespace std::chrono_literals;

TEST(HotkeySymbols, NamesTheKeysALinuxUserPresses) {
    struct Row {
        const char* name;
        std::string text;
        std::string want;
    };
    // Parts are split on '+' and trimmed, including U+3000 and U+00A0, and empty parts are
    // dropped. Cmd and its aliases become Super, CommandOrControl becomes Ctrl, and Option becomes
    // Alt. Known keys take their own spelling, and unknown parts are upper-cased in ASCII only.
    // "Cmd Shift A" has no plus, so it is a single unknown part.
    const Row rows[] = {
        {"default", "Cmd+Shift+A", "Super+Shift+A"},
        {"blanks around the plus signs", "cmd + shift + a", "Super+Shift+A"},
        {"control alt and a named key", "Ctrl+Alt+Delete", "Ctrl+Alt+Delete"},
        {"command or control is control", "CommandOrControl+Option+K", "Ctrl+Alt+K"},
        {"every command alias", "command+Super+META+cmdorctrl+Control+x",
         "Super+Super+Super+Ctrl+Ctrl+X"},
        {"empty part adds nothing", "Cmd++A", "Super+A"},
        {"leading and trailing plus", "+Shift+", "Shift"},
        {"empty text", "", ""},
        {"function key", "shift+f1", "Shift+F1"},
        {"named key in its own spelling", "Alt+space", "Alt+Space"},
        {"unicode blanks trimmed", "\xE3\x80\x80Shift\xC2\xA0+x", "Shift+X"},
        {"unknown part upper-cased in ascii only", "Alt+é", "Alt+é"},
        {"no plus is one part", "Cmd Shift A", "CMD SHIFT A"},
        {"punctuation kept", "Ctrl+-", "Ctrl+-"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hotkey_symbols(row.text), row.want);
    }
}

TEST(HotkeySymbols, SingleToken) {
    // One token is trimmed, then mapped or upper-cased. A blank token gives an empty string.
    EXPECT_EQ(hotkey_token_symbol("  Option "), "Alt");
    EXPECT_EQ(hotkey_token_symbol("SHIFT"), "Shift");
    EXPECT_EQ(hotkey_token_symbol(" "), "");
    EXPECT_EQ(hotkey_token_symbol("pageUp"), "PageUp");
    EXPECT_EQ(hotkey_token_symbol("foo"), "FOO");
}

Config config_with(std::string language, std::string hotkey) {
    Config c;
    c.general.language = std::move(language);
    c.hotkeys.capture = std::move(hotkey);
    return c;
}

TEST(TrayTexts, LanguageRuleAndCaptureSymbols) {
    struct Row {
        const char* name;
        Config config;
        std::string capture, settings, quit;
    };
    // Chinese applies only to the exact language "zh". The capture label is the word, two spaces
    // and the key symbols, so an empty hot key leaves the two spaces.
    const Row rows[] = {
        {"chinese", config_with("zh", "Cmd+Shift+A"), "截图  Super+Shift+A", "设置…", "退出 Zorvi"},
        {"english", config_with("en", "Cmd+Shift+A"), "Capture  Super+Shift+A", "Settings…",
         "Quit Zorvi"},
        {"region suffix is english", config_with("zh-CN", "Cmd+Shift+A"), "Capture  Super+Shift+A",
         "Settings…", "Quit Zorvi"},
        {"upper case is english", config_with("ZH", "Ctrl+Alt+Delete"), "Capture  Ctrl+Alt+Delete",
         "Settings…", "Quit Zorvi"},
        {"blanks are english", config_with(" zh", "Cmd+Shift+A"), "Capture  Super+Shift+A",
         "Settings…", "Quit Zorvi"},
        {"empty language is english", config_with("", "Cmd+Shift+A"), "Capture  Super+Shift+A",
         "Settings…", "Quit Zorvi"},
        {"empty hot key keeps the blanks", config_with("zh", ""), "截图  ", "设置…", "退出 Zorvi"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TrayTexts t = tray_texts(row.config);
        EXPECT_EQ(t.capture, row.capture);
        EXPECT_EQ(t.settings, row.settings);
        EXPECT_EQ(t.quit, row.quit);
    }
    // The ellipsis is the one character U+2026.
    EXPECT_EQ(tray_texts(config_with("en", "")).settings, "Settings\xE2\x80\xA6");
}

// A shell with a real main thread: tasks posted from other threads wait in a queue.
class QueueingShell : public FakeShell {
public:
    // m_main is captured when the shell is constructed, so the test thread that builds the Rig is
    // the main thread.
    bool is_main_thread() const override { return std::this_thread::get_id() == m_main; }
    // On the main thread the task runs at once and nothing is queued. Nothing in this class ever
    // runs the queued tasks.
    void post(std::function<void()> task) override {
        if (is_main_thread()) {
            task();
            return;
        }
        std::lock_guard lock(m_mutex);
        m_queued.push_back(std::move(task));
        // Notifying while the lock is held wakes wait_for_post, whose predicate checks the queue
        // under the same mutex.
        m_posted.notify_all();
    }
    size_t queued() {
        std::lock_guard lock(m_mutex);
        return m_queued.size();
    }
    // Returns false if the queue is still empty when the limit runs out.
    bool wait_for_post(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        return m_posted.wait_for(lock, limit, [&] { return !m_queued.empty(); });
    }

private:
    std::thread::id m_main = std::this_thread::get_id();
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::vector<std::function<void()>> m_queued;
};

// Setup reads the settings file: each rig gets a private configuration folder.
struct Rig {
    TempFolder tmp;
    ScopedEnv env;
    QueueingShell shell;
    FakeTray tray;
    FakeHotKeys hotkeys;
    FakeScreen screen;
    App app;
    std::vector<std::string> lines;
    // The variable is set before any setup call reads the configuration. The sink captures this,
    // so the destructor clears it, keeping later log lines out of a destroyed Rig.
    Rig() {
        env.set("XDG_CONFIG_HOME", tmp.path().string());
        app.platform.screen = &screen;
        app.platform.shell = &shell;
        app.platform.tray = &tray;
        app.platform.hotkeys = &hotkeys;
        set_log_sink([this](const std::string& line) { lines.push_back(line); });
    }
    ~Rig() { set_log_sink({}); }
    // Writes to the same path that setup reads, under XDG_CONFIG_HOME.
    void write_config(const Config& config) {
        std::filesystem::create_directories(tmp.path() / "app.zorvi.desktop");
        std::ofstream(tmp.path() / "app.zorvi.desktop" / "config.json") << pretty_config(config);
    }
    // The hot-key lines among the start-up lines.
    std::vector<std::string> hotkey_lines() const {
        std::vector<std::string> out;
        for (const auto& l : lines) {
            // rfind with position 0 is used as a prefix test.
            if (l.rfind("[zorvi] 热键", 0) == 0) {
                out.push_back(l);
            }
        }
        return out;
    }
};

TEST(CaptureHotkey, PressDispatchesReleaseDoesNot) {
    Rig rig;
    attach_capture_hotkey(rig.app);
    // Off the main thread every dispatch shows up as one queued task.
    std::thread([&] {
        rig.hotkeys.fire(KeyState::Released);
        EXPECT_EQ(rig.shell.queued(), 0u);
        rig.hotkeys.fire(KeyState::Pressed);
        EXPECT_EQ(rig.shell.queued(), 1u);
        rig.hotkeys.fire(KeyState::Pressed);
        EXPECT_EQ(rig.shell.queued(), 2u);
    }).join();
}

TEST(CaptureHotkey, DispatchRunsAtOnceOnMainThreadAndIsQueuedElsewhere) {
    Rig rig;
    // On the test thread the dispatch runs at once and the queue stays empty. From another thread
    // it is queued.
    dispatch_capture_start(rig.app);
    EXPECT_EQ(rig.shell.queued(), 0u);
    std::thread([&] { dispatch_capture_start(rig.app); }).join();
    EXPECT_EQ(rig.shell.queued(), 1u);
}

TEST(TrayMenu, QuitExitsWithZeroAndUnknownIdsDoNothing) {
    Rig rig;
    // Ids match exactly, so "Quit", "quit " and "" do nothing.
    on_tray_menu(rig.app, "Quit");
    on_tray_menu(rig.app, "quit ");
    on_tray_menu(rig.app, "");
    EXPECT_FALSE(rig.shell.exit_code.has_value());
    on_tray_menu(rig.app, "quit");
    EXPECT_EQ(rig.shell.exit_code, 0);
}

TEST(TrayMenu, CaptureEntryDispatchesFromItsOwnThreadAfter180Ms) {
    Rig rig;
    auto clicked = std::chrono::steady_clock::now();
    // The handler returns without posting. The post arrives later from another thread, no sooner
    // than 180 ms after the click, and 5000 ms is only an upper limit for the wait.
    on_tray_menu(rig.app, "capture");
    // Nothing happens inside the menu's handler.
    EXPECT_EQ(rig.shell.queued(), 0u);
    ASSERT_TRUE(rig.shell.wait_for_post(5000ms));
    EXPECT_GE(std::chrono::steady_clock::now() - clicked, 180ms);
    EXPECT_EQ(rig.shell.queued(), 1u);
}

TEST(SetupApp, RegistersHotkeyThenBuildsMenuAndStatusItem) {
    Rig rig;
    // 99 is a sentinel. This sink records how many tray calls had been made when the first log
    // line arrived, and 0 proves the hot key was registered and logged before any tray building.
    // It still fills rig.lines, so hotkey_lines keeps working.
    size_t tray_calls_at_log = 99;
    set_log_sink([&](const std::string& line) {
        if (rig.lines.empty()) {
            tray_calls_at_log = rig.tray.calls.size();
        }
        rig.lines.push_back(line);
    });
    ASSERT_TRUE(setup_app(rig.app).ok());

    EXPECT_EQ(rig.hotkeys.calls, std::vector<std::string>{"register Super+Shift+A"});
    EXPECT_EQ(rig.hotkey_lines(), std::vector<std::string>{"[zorvi] 热键 Cmd+Shift+A 已注册\n"});
    EXPECT_EQ(tray_calls_at_log, 0u);

    EXPECT_EQ(rig.tray.calls,
              (std::vector<std::string>{"item capture", "item settings", "item quit", "separator",
                                        "separator", "menu", "icon", "status"}));
    ASSERT_TRUE(rig.tray.status.has_value());
    auto& menu = dynamic_cast<FakeTray::BuiltMenu&>(*rig.tray.status->menu);
    // Each pair of entries is separated, matching the two separator calls.
    EXPECT_EQ(menu.layout, (std::vector<std::string>{"capture", "-", "settings", "-", "quit"}));
    EXPECT_TRUE(rig.tray.status->icon_is_template);
    EXPECT_EQ(rig.tray.status->icon_svg, tray_icon_svg());
    EXPECT_EQ(rig.tray.status->icon.width, 44u);
    EXPECT_EQ(rig.tray.status->icon.height, 44u);
    // An RGBA icon of 44 by 44 pixels at four bytes each gives 7744 bytes.
    EXPECT_EQ(rig.tray.status->icon.pixels.size(), 44u * 44u * 4u);

    ASSERT_EQ(rig.tray.items.size(), 3u);
    EXPECT_EQ(rig.tray.items[0]->text(), "Capture  Super+Shift+A");
    EXPECT_EQ(rig.tray.items[1]->text(), "Settings…");
    EXPECT_EQ(rig.tray.items[2]->text(), "Quit Zorvi");

    // The stored handles are the menu's own entries.
    rig.app.state.capture_item.get()->set_text("截图  Ctrl+X");
    rig.app.state.settings_item.get()->set_text("设置…");
    rig.app.state.quit_item.get()->set_text("退出 Zorvi");
    EXPECT_EQ(rig.tray.items[0]->text(), "截图  Ctrl+X");
    EXPECT_EQ(rig.tray.items[1]->text(), "设置…");
    EXPECT_EQ(rig.tray.items[2]->text(), "退出 Zorvi");

    // The status item's entries reach the menu handler.
    ASSERT_TRUE(rig.tray.click("quit"));
    EXPECT_EQ(rig.shell.exit_code, 0);
}

TEST(SetupApp, HotkeyFailureIsLoggedAndStartUpGoesOn) {
    Rig rig;
    // Marking the key as taken makes registration fail. The fake's text appears inside the log
    // line, and the tray is still built.
    rig.hotkeys.taken.insert("Super+Shift+A");
    ASSERT_TRUE(setup_app(rig.app).ok());
    EXPECT_EQ(rig.hotkey_lines(),
              std::vector<std::string>{
                  "[zorvi] 热键 Cmd+Shift+A 注册失败：Super+Shift+A is already taken "
                  "by another application。可能被其他应用占用，请在设置里改\n"});
    ASSERT_TRUE(rig.tray.status.has_value());
    EXPECT_EQ(rig.tray.items[0]->text(), "Capture  Super+Shift+A");
}

TEST(SetupApp, HotkeyTextIsRegisteredAsStoredAndItsErrorTextPassedOn) {
    Rig rig;
    // The stored text has blanks and an unknown key "Esc". The core rejects it before it reaches
    // the hot key facility, so no register call is made. The log line quotes it as stored. The
    // menu shows "Super+ESC" because hotkey_symbols trims each part and upper-cases unknown ones.
    rig.write_config(config_with("zh", " Cmd+Esc "));
    ASSERT_TRUE(setup_app(rig.app).ok());
    // Read by the core, so a text that does not parse never reaches the facility.
    EXPECT_TRUE(rig.hotkeys.calls.empty());
    EXPECT_EQ(
        rig.hotkey_lines(),
        std::vector<std::string>{"[zorvi] 热键  Cmd+Esc  注册失败：invalid hot key \" Cmd+Esc \": "
                                 "unknown key \"Esc\"。可能被其他应用占用，请在设置里改\n"});
    EXPECT_EQ(rig.tray.items[0]->text(), "截图  Super+ESC");
}

TEST(SetupApp, TrayFailuresAreReturned) {
    struct Row {
        const char* name;
        FakeTray::Step step;
        std::vector<std::string> calls;
        bool handles_stored;
    };
    // For each failing step, the calls stop at that step and setup_app fails with the fake's text.
    // The handles are stored only when the failure comes at the status item, so they are set after
    // the menu is built and before the status item is created.
    const Row rows[] = {
        {"entry", FakeTray::Step::Item, {"item capture"}, false},
        {"separator",
         FakeTray::Step::Separator,
         {"item capture", "item settings", "item quit", "separator"},
         false},
        {"menu",
         FakeTray::Step::Menu,
         {"item capture", "item settings", "item quit", "separator", "separator", "menu"},
         false},
        {"status item",
         FakeTray::Step::StatusItem,
         {"item capture", "item settings", "item quit", "separator", "separator", "menu", "icon",
          "status"},
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.tray.fail_step = row.step;
        rig.tray.fail_text = "no status bar";
        auto result = setup_app(rig.app);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().short_text(), "no status bar");
        EXPECT_EQ(rig.tray.calls, row.calls);
        EXPECT_EQ(rig.app.state.capture_item.get() != nullptr, row.handles_stored);
        EXPECT_EQ(rig.app.state.quit_item.get() != nullptr, row.handles_stored);
    }
}

} // namespace
} // namespace zorvi
