/*
 * Tests how the settings window is opened and reported. Existing windows are reused and brought
 * forward in a fixed order, new ones are built from a language-dependent description and centred
 * on the main display, failed builds are logged and retried, and the startup line reports the
 * window's probe results. OrderedShell adds activation to the fake shell's operation log so its
 * place among window calls can be checked, and can make size and visibility queries fail. The
 * fixture gathers every log line into a vector for the test and unhooks that sink in TearDown.
 */
#include "base/log.h"
#include "desktop/settings_window.h"
#include "fakes/fake_screen.h"
#include "fakes/fake_shell.h"

#include <gtest/gtest.h>

namespace zorvi {
namespace {

// Puts the activation into the same log as the window operations, so their order shows.
class OrderedShell : public FakeShell {
public:
    // The base call runs first, then "activate" goes into the same log the fake fills with entries
    // such as "show settings", so one vector shows the whole order.
    void activate_app() override {
        FakeShell::activate_app();
        log.push_back("activate");
    }
    Result<SizeU> outer_size(std::string_view label) override {
        // fail_queries makes both queries return errors, which the startup line reports as
        // unknown.
        if (fail_queries) {
            return Error("query failed");
        }
        return FakeShell::outer_size(label);
    }
    Result<bool> is_visible(std::string_view label) override {
        if (fail_queries) {
            return Error("query failed");
        }
        return FakeShell::is_visible(label);
    }
    bool fail_queries = false;
};

class SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        app.platform.shell = &shell;
        app.platform.screen = &screen;
        // Each captured line keeps its prefix and trailing line feed, as the expected values show.
        set_log_sink([this](const std::string& line) { lines.push_back(line); });
    }
    // An empty sink unhooks this fixture, so later logging doesn't reach the vector of a destroyed
    // test.
    void TearDown() override { set_log_sink({}); }

    OrderedShell shell;
    FakeScreen screen;
    App app;
    std::vector<std::string> lines;
};

// An existing window that is hidden and minimised is reused, not rebuilt: activate, show,
// unminimize, then focus, and nothing is logged.
TEST_F(SettingsWindow, ExistingWindowIsActivatedShownUnminimisedAndFocusedInThatOrder) {
    WindowDesc desc;
    desc.label = "settings";
    desc.visible = false;
    ASSERT_TRUE(shell.build_window(desc));
    shell.windows.at("settings").minimized = true;

    show_settings_window(app);

    EXPECT_EQ(shell.log, (std::vector<std::string>{"activate", "show settings",
                                                   "unminimize settings", "focus settings"}));
    EXPECT_EQ(shell.builds, 1);
    const auto& w = shell.windows.at("settings");
    EXPECT_TRUE(w.visible);
    EXPECT_FALSE(w.minimized);
    EXPECT_TRUE(w.focused);
    EXPECT_TRUE(lines.empty());
}

TEST_F(SettingsWindow, NewWindowIsBuiltCentredAtItsSizeWithTitleByLanguage) {
    struct Row {
        const char* language;
        const char* title;
    };
    // Only the exact "zh" gives the Chinese title; "zh-CN" and an empty language both fall to
    // English.
    const Row rows[] = {
        {"zh", "Zorvi 设置"},
        {"en", "Zorvi Settings"},
        {"zh-CN", "Zorvi Settings"},
        {"", "Zorvi Settings"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.language);
        // Clearing the fake's windows and logs for each row makes show_settings_window build anew
        // every time.
        shell.windows.clear();
        shell.order.clear();
        shell.log.clear();
        Config c;
        c.general.language = row.language;
        app.state.config.set(c);

        show_settings_window(app);

        ASSERT_TRUE(shell.has_window("settings"));
        const WindowDesc& d = shell.windows.at("settings").desc;
        EXPECT_EQ(d.page, "settings.html");
        EXPECT_EQ(d.title, row.title);
        EXPECT_EQ(d.inner_size.width, 680);
        EXPECT_EQ(d.inner_size.height, 500);
        EXPECT_FALSE(d.resizable);
        // The fake screen has no displays in this test, and the built description carries no
        // position.
        EXPECT_FALSE(d.position.has_value());
        EXPECT_EQ(d.kind, WindowKind::Toplevel);
        EXPECT_TRUE(d.visible);
        EXPECT_TRUE(d.decorations);
        EXPECT_FALSE(d.always_on_top);
        EXPECT_TRUE(d.init_script.empty());
        // Built visible: brought forward and focused, not shown again.
        EXPECT_EQ(shell.log, (std::vector<std::string>{"activate", "focus settings"}));
    }
}

// Position is the main display's origin plus half the size left after the 680 x 500 window, halved
// toward zero: 1920 + (1280 - 680) / 2 = 2220; -1281 + 601 / 2 = -981; 600 - 680 gives -40.
TEST_F(SettingsWindow, IsCentredOnTheMainDisplayWhereverItLies) {
    struct Row {
        const char* name;
        ScreenBounds main;
        PointD expected;
    };
    const Row rows[] = {
        {"the main display right of another", {1920, 0, 1280, 1024}, {2220, 262}},
        {"odd sizes halve toward zero", {-1281, 101, 1281, 767}, {-981, 234}},
        {"a display smaller than the window", {0, 0, 600, 400}, {-40, -50}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        shell.windows.clear();
        // Display 9 lies at the origin at a size unlike display 7's in every row, so a position
        // taken from it instead of main display 7 fails.
        screen.add_display(9, 0, 0, 1920, 1080);
        screen.add_display(7, row.main.x, row.main.y, row.main.width, row.main.height);
        screen.main_id = 7;

        show_settings_window(app);

        const WindowDesc& d = shell.windows.at("settings").desc;
        ASSERT_TRUE(d.position.has_value());
        EXPECT_EQ(d.position->x, row.expected.x);
        EXPECT_EQ(d.position->y, row.expected.y);
    }
}

TEST_F(SettingsWindow, SecondCallKeepsOneWindow) {
    show_settings_window(app);
    show_settings_window(app);
    EXPECT_EQ(shell.builds, 1);
    EXPECT_EQ(shell.window_labels(), std::vector<std::string>{"settings"});
}

// A failed build is logged, nothing is activated and no window is kept, so the next call builds
// again.
TEST_F(SettingsWindow, FailedBuildIsLoggedAndTheNextCallTriesAgain) {
    shell.fail_build = "no display";
    show_settings_window(app);
    EXPECT_FALSE(shell.has_window("settings"));
    EXPECT_EQ(lines, std::vector<std::string>{"[zorvi] 打开设置失败：no display\n"});
    EXPECT_EQ(shell.activations, 0);

    shell.fail_build.reset();
    show_settings_window(app);
    EXPECT_TRUE(shell.has_window("settings"));
}

// Outer size is reported in physical pixels: 680 x 500 at scale 2 gives 1360x1000. Failed queries
// print unknown, and a failed build logs its error and then the no-window line.
TEST_F(SettingsWindow, StartupLineReportsTheProbe) {
    struct Row {
        const char* name;
        double scale;
        bool fail_build;
        bool fail_queries;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"opened", 1.0, false, false, {"[zorvi] 设置窗口：outer_size=680x500 visible=true\n"}},
        {"opened on a 2x display",
         2.0,
         false,
         false,
         {"[zorvi] 设置窗口：outer_size=1360x1000 visible=true\n"}},
        {"queries fail",
         1.0,
         false,
         true,
         {"[zorvi] 设置窗口：outer_size=unknown visible=unknown\n"}},
        {"build fails",
         1.0,
         true,
         false,
         {"[zorvi] 打开设置失败：no display\n", "[zorvi] 设置窗口：no window\n"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        shell.windows.clear();
        shell.order.clear();
        lines.clear();
        shell.scale = row.scale;
        shell.fail_queries = row.fail_queries;
        shell.fail_build = row.fail_build ? std::optional<std::string>("no display") : std::nullopt;

        open_settings_at_startup(app);

        EXPECT_EQ(lines, row.lines);
    }
}

} // namespace
} // namespace zorvi
