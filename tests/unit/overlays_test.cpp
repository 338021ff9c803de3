/*
 * Tests the overlay windows that cover each display during a capture, and the commands the overlay
 * page calls. A fixture sets up two side-by-side 1280×720 displays and a fake shell whose closes
 * take effect later. prepare_overlays builds one hidden window per display and stores the layout
 * it built for. A later call with the same layout reuses those windows, while any change closes
 * them all and rebuilds. show_overlay, hide_overlays and the frame commands then act on those
 * windows and on the capture session held in app state, and the log lines each step writes are
 * checked.
 */
#include "capture/capture_commands.h"
#include "capture/overlays.h"
#include "capture_fixture.h"
#include "fakes/scoped_env.h"

#include <chrono>
#include <cstdlib>
#include <functional>

namespace zorvi {
namespace {

using ::testing::ElementsAre;

// Builds a command call as if sent from the first overlay window, with the JSON arguments as its
// payload.
CommandCall json_call(const char* name, nlohmann::json args) {
    CommandCall call;
    call.name = name;
    call.caller_label = "overlay-1";
    call.payload = std::move(args);
    return call;
}

// Only labels starting with overlay- count, so any settings window a case builds is ignored; the
// order is the shell's own.
std::vector<std::string> overlay_labels(FakeShell& shell) {
    std::vector<std::string> out;
    for (const auto& label : shell.window_labels()) {
        if (label.starts_with("overlay-")) {
            out.push_back(label);
        }
    }
    return out;
}

// A display to the left of and above the main one: the window takes its negative origin and size
// unchanged and starts hidden. The display id 5 appears in both the label and the init script, so
// the page knows its monitor.
TEST(OverlayWindow, CoversItsDisplayHiddenAndAboveEverything) {
    const WindowDesc w = overlay_window(Display{5, -1440, -25, 1440, 900});
    EXPECT_EQ(w.label, "overlay-5");
    EXPECT_EQ(w.page, "overlay.html");
    EXPECT_EQ(w.title, "Zorvi");
    EXPECT_EQ(w.inner_size.width, 1440.0);
    EXPECT_EQ(w.inner_size.height, 900.0);
    ASSERT_TRUE(w.position);
    EXPECT_EQ(w.position->x, -1440.0);
    EXPECT_EQ(w.position->y, -25.0);
    EXPECT_EQ(w.kind, WindowKind::Overlay);
    EXPECT_FALSE(w.resizable);
    EXPECT_FALSE(w.visible);
    EXPECT_FALSE(w.decorations);
    EXPECT_TRUE(w.transparent);
    EXPECT_TRUE(w.always_on_top);
    EXPECT_TRUE(w.all_workspaces);
    EXPECT_TRUE(w.skip_taskbar);
    EXPECT_FALSE(w.shadow);
    EXPECT_EQ(w.init_script, "window.__ZORVI_MONITOR__ = 5;");
}

class Overlays : public CaptureFixture {
protected:
    Overlays() {
        screen.main_id = 1;
        screen.add_display(1, 0, 0, 1280, 720);
        screen.add_display(2, 1280, 0, 1280, 720);
        // Closes take effect after the current step, as in the real shell.
        shell.defer_close = true;
    }
    // The layout stored by the last successful prepare_overlays.
    std::vector<Display> layout() { return app.state.overlay_layout.get(); }
};

TEST_F(Overlays, FirstCallBuildsOneWindowPerDisplay) {
    auto n = prepare_overlays(app);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 2u);
    EXPECT_THAT(overlay_labels(shell), ElementsAre("overlay-1", "overlay-2"));
    EXPECT_EQ(shell.windows["overlay-2"].desc.position->x, 1280.0);
    EXPECT_THAT(layout(), ElementsAre(Display{1, 0, 0, 1280, 720}, Display{2, 1280, 0, 1280, 720}));
    // The build time in this line reads as N, so the text can be compared exactly.
    EXPECT_THAT(lines(), ElementsAre("预建叠层窗口 2 个，用时 Nms"));
}

// An unchanged layout builds nothing new (two builds in all), requests no close, sends nothing to
// the shell and logs nothing, yet still reports two windows.
TEST_F(Overlays, SameDisplaysReuseTheWindowsUntouched) {
    ASSERT_TRUE(prepare_overlays(app));
    clear_log();
    shell.log.clear();
    auto n = prepare_overlays(app);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 2u);
    EXPECT_EQ(shell.builds, 2);
    EXPECT_TRUE(shell.closes_requested.empty());
    EXPECT_TRUE(shell.log.empty());
    EXPECT_TRUE(lines().empty());
}

TEST_F(Overlays, AnyChangeClosesAllAndRebuilds) {
    struct Row {
        const char* name;
        std::function<void(FakeScreen&, FakeShell&)> change;
        std::vector<std::string> labels;
        // The overlays still there when the rebuild starts, all of which it closes.
        std::vector<std::string> closed = {"overlay-1", "overlay-2"};
    };
    // Each row starts from a fresh screen and shell holding a settings window, builds once,
    // applies one change and prepares again. Every kind of change, including the same displays
    // reordered or one overlay closed from outside, closes each overlay still present and builds
    // one per current display in list order. The settings window survives every row.
    const Row rows[] = {
        {"x changes",
         [](FakeScreen& s, FakeShell&) { s.bounds[2].x = 1281; },
         {"overlay-1", "overlay-2"}},
        {"width changes",
         [](FakeScreen& s, FakeShell&) { s.bounds[1].width = 1024; },
         {"overlay-1", "overlay-2"}},
        {"identifier changes",
         [](FakeScreen& s, FakeShell&) {
             // Display 2's bounds move to id 3, so only the identifier differs.
             s.active.ids = {1, 3};
             s.bounds[3] = s.bounds[2];
         },
         {"overlay-1", "overlay-3"}},
        {"display added",
         [](FakeScreen& s, FakeShell&) {
             s.active.ids.push_back(4);
             s.bounds[4] = {2560, 0, 800, 600};
         },
         {"overlay-1", "overlay-2", "overlay-4"}},
        {"display removed", [](FakeScreen& s, FakeShell&) { s.active.ids = {2}; }, {"overlay-2"}},
        {"same displays reordered",
         [](FakeScreen& s, FakeShell&) {
             s.active.ids = {2, 1};
         },
         {"overlay-2", "overlay-1"}},
        {"one window gone",
         [](FakeScreen&, FakeShell& sh) {
             // run_deferred lets this close take effect now, so only overlay-1 is left for the
             // rebuild to close.
             sh.close("overlay-2");
             sh.run_deferred();
         },
         {"overlay-1", "overlay-2"},
         {"overlay-1"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeScreen s;
        s.add_display(1, 0, 0, 1280, 720);
        s.add_display(2, 1280, 0, 1280, 720);
        FakeShell sh;
        sh.defer_close = true;
        ASSERT_TRUE(sh.build_window(plain_window("settings")));
        app.platform.screen = &s;
        app.platform.shell = &sh;
        // This clears the layout left by the previous row. Without it, the first call here would
        // see the same displays and reuse windows that this new shell does not have.
        app.state.overlay_layout.set({});
        ASSERT_TRUE(prepare_overlays(app));
        row.change(s, sh);
        // Only the closes requested by the second call are compared.
        sh.closes_requested.clear();
        clear_log();

        auto n = prepare_overlays(app);
        ASSERT_TRUE(n) << n.error().short_text();
        EXPECT_EQ(*n, row.labels.size());
        std::vector<std::string> closed = sh.closes_requested;
        // Sorted, so the order in which closes are requested does not matter.
        std::sort(closed.begin(), closed.end());
        EXPECT_EQ(closed, row.closed);
        EXPECT_EQ(overlay_labels(sh), row.labels);
        EXPECT_TRUE(sh.has_window("settings"));
        EXPECT_EQ(layout().size(), row.labels.size());
        EXPECT_EQ(lines(),
                  std::vector<std::string>{"预建叠层窗口 " + std::to_string(row.labels.size()) +
                                           " 个，用时 Nms"});
    }
}

TEST_F(Overlays, FailedBuildKeepsTheOldLayoutSoTheNextCallRebuilds) {
    ASSERT_TRUE(prepare_overlays(app));
    // The failed rebuild returns the shell's error, keeps the layout of the last success and logs
    // nothing. Because that layout no longer matches the screen, the next call rebuilds and stores
    // the new width.
    screen.bounds[2].width = 1000;
    shell.fail_build = "创建窗口失败";
    clear_log();
    auto failed = prepare_overlays(app);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().short_text(), "创建窗口失败");
    EXPECT_THAT(layout(), ElementsAre(Display{1, 0, 0, 1280, 720}, Display{2, 1280, 0, 1280, 720}));
    EXPECT_TRUE(lines().empty());

    shell.fail_build.reset();
    auto n = prepare_overlays(app);
    ASSERT_TRUE(n);
    EXPECT_THAT(overlay_labels(shell), ElementsAre("overlay-1", "overlay-2"));
    EXPECT_EQ(layout()[1].width, 1000u);
}

TEST_F(Overlays, DisplayListErrorTouchesNothing) {
    ASSERT_TRUE(prepare_overlays(app));
    // A nonzero code from the display list fails the call with that code in its text, before any
    // window is closed.
    screen.active.code = 7;
    shell.closes_requested.clear();
    clear_log();
    auto failed = prepare_overlays(app);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().short_text(), "CGGetActiveDisplayList 失败：7");
    EXPECT_TRUE(shell.closes_requested.empty());
    EXPECT_TRUE(lines().empty());
}

TEST_F(Overlays, StartupPrebuildLogsTheCountOrTheError) {
    // At startup the build line is followed by a count line. When no displays are found, the error
    // is logged instead of returned.
    prebuild_overlays_at_startup(app);
    EXPECT_THAT(lines(), ElementsAre("预建叠层窗口 2 个，用时 Nms", "已预建 2 个叠层窗口"));
    clear_log();
    screen.active = {};
    screen.online = {};
    screen.main_id = 0;
    prebuild_overlays_at_startup(app);
    EXPECT_THAT(lines(), ElementsAre("预建叠层失败：没有找到显示器"));
}

// With no overlays, hiding sends nothing. After a build, every overlay, whether shown or not, is
// hidden and sent the reset event with a null payload; the settings window gets neither.
TEST_F(Overlays, HideSendsResetToEveryOverlayOnly) {
    hide_overlays(app);
    EXPECT_TRUE(shell.events.empty());

    ASSERT_TRUE(prepare_overlays(app));
    ASSERT_TRUE(shell.build_window(plain_window("settings")));
    shell.show("overlay-2");
    shell.log.clear();
    hide_overlays(app);
    EXPECT_THAT(shell.log, ElementsAre("hide overlay-1", "hide overlay-2"));
    ASSERT_EQ(shell.events.size(), 2u);
    EXPECT_EQ(shell.events[0].label, "overlay-1");
    EXPECT_EQ(shell.events[0].event, "zorvi://reset");
    EXPECT_EQ(shell.events[0].payload, "null");
    EXPECT_EQ(shell.events[1].label, "overlay-2");
    EXPECT_FALSE(shell.windows["overlay-2"].visible);
    EXPECT_TRUE(lines().size() == 1); // only the build line of prepare_overlays
}

class ShowOverlay : public Overlays {
protected:
    // Each case starts with both overlays built and the log cleared.
    ShowOverlay() {
        EXPECT_TRUE(prepare_overlays(app));
        clear_log();
    }
    // The self-test switch is off unless a case turns it on, and as it was after.
    ScopedEnv env{"ZORVI_SELFTEST", nullptr};
    // Opens a session with one 1×1 frame whose start lies `ago` in the past, so the time logged
    // since the hotkey is at least that long.
    void open_capture(std::chrono::milliseconds ago) {
        CaptureSession session;
        session.frames.push_back(
            make_frame(Display{1, 0, 0, 1, 1}, RgbaImage{1, 1, {1, 2, 3, 255}}));
        session.started = mono_now() - ago;
        app.state.session.set(std::move(session));
    }
};

TEST_F(ShowOverlay, ShowsFocusesAndLogsTheTimeSinceTheCaptureStarted) {
    open_capture(std::chrono::milliseconds(1500));
    show_overlay(app, 2, 45, 7);
    EXPECT_THAT(shell.log, ElementsAre("show overlay-2", "focus overlay-2"));
    EXPECT_EQ(shell.activations, 1);
    // raw_lines keeps the text as written, prefix and real milliseconds included, which the
    // elapsed-time check below reads.
    const auto logged = raw_lines();
    ASSERT_EQ(logged.size(), 1u);
    const std::string prefix = "[zorvi] 叠层可见 (display 2)：热键后 ";
    const std::string suffix = "ms（IPC 取帧 45ms，解码绘制 7ms）\n";
    ASSERT_TRUE(logged[0].starts_with(prefix)) << logged[0];
    ASSERT_TRUE(logged[0].ends_with(suffix)) << logged[0];
    const int ms = std::stoi(logged[0].substr(prefix.size()));
    // At least the 1500 ms set back, with 100 ms allowed for the test's own run.
    EXPECT_GE(ms, 1500);
    EXPECT_LT(ms, 1600);
}

// Display 9 has no overlay, so nothing is shown or focused, but the timing line is still written.
TEST_F(ShowOverlay, UnknownMonitorShowsNothingButStillLogsTiming) {
    open_capture(std::chrono::milliseconds(0));
    show_overlay(app, 9, 1, 2);
    EXPECT_TRUE(shell.log.empty());
    EXPECT_EQ(shell.activations, 0);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_TRUE(lines()[0].starts_with("叠层可见 (display 9)：热键后 "));
}

TEST_F(ShowOverlay, NoCaptureNoTimingLine) {
    // Without a session the window is still shown and focused, but no timing line is written.
    show_overlay(app, 1, 1, 2);
    EXPECT_THAT(shell.log, ElementsAre("show overlay-1", "focus overlay-1"));
    EXPECT_TRUE(lines().empty());
}

TEST_F(ShowOverlay, SelftestAddsTheGeometryLineAndStartsALoopPerCall) {
    // Any value, even an empty one, turns the self-test on. The geometry line appears only for
    // display 2, which has an overlay: at scale 2, the 1280-wide display at x 1280 gives a window
    // at 2560 that is 2560 by 1440. The self-test loop starts on both calls, including the one for
    // display 9.
    env.set("ZORVI_SELFTEST", "");
    std::vector<uint32_t> loops;
    app.selftest_loop = [&](App&, uint32_t monitor) { loops.push_back(monitor); };
    shell.scale = 2.0;
    show_overlay(app, 2, 1, 2);
    show_overlay(app, 9, 1, 2);
    EXPECT_THAT(lines(), ElementsAre("叠层窗口 位置 (2560, 0) 大小 (2560, 1440) 缩放 2；显示器 "
                                     "Display { id: 2, x: 1280, y: 0, width: 1280, height: 720 }"));
    EXPECT_THAT(loops, ElementsAre(2u, 9u));
}

TEST_F(ShowOverlay, GeometryLineMarksWhatIsMissing) {
    env.set("ZORVI_SELFTEST", "1");
    // With no stored layout the display part reads none, while the window geometry still comes
    // from the shell at scale 1.
    app.state.overlay_layout.set({});
    show_overlay(app, 1, 1, 2);
    EXPECT_THAT(lines(), ElementsAre("叠层窗口 位置 (0, 0) 大小 (1280, 720) 缩放 1；显示器 none"));
}

TEST_F(ShowOverlay, OverlayReadyTakesItsArgumentsAndRepliesNull) {
    // monitor, fetchMs and drawMs are read from the payload, and that monitor's overlay is shown.
    const Reply reply = overlay_ready(
        app, json_call("overlay_ready", {{"monitor", 1}, {"fetchMs", 3}, {"drawMs", 4}}));
    EXPECT_EQ(reply.kind, Reply::Kind::Null);
    EXPECT_TRUE(shell.windows["overlay-1"].visible);
}

class FrameCommands : public CaptureFixture {
protected:
    // Display 7 gets a 3×2 frame of 24 counting bytes and display 8 a 1×1 frame, so a lookup by id
    // can be told apart from taking the first frame.
    void open_capture() {
        CaptureSession session;
        RgbaImage image{3, 2, {}};
        for (uint8_t i = 0; i < 24; ++i) {
            image.pixels.push_back(static_cast<uint8_t>(0xA0 + i));
        }
        session.frames.push_back(make_frame(Display{7, 0, 0, 3, 2}, image));
        session.frames.push_back(
            make_frame(Display{8, 3, 0, 1, 1}, RgbaImage{1, 1, {9, 9, 9, 255}}));
        session.started = mono_now();
        app.state.session.set(std::move(session));
    }
};

TEST_F(FrameCommands, FrameReplyIsSizeThenPixels) {
    open_capture();
    const Reply reply = get_frame(app, json_call("get_frame", {{"monitor", 7}}));
    ASSERT_EQ(reply.kind, Reply::Kind::Bytes);
    // Width 3 and height 2 as 32-bit little-endian values, then the 24 pixel bytes as stored.
    const std::vector<uint8_t> expected = {
        0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xA0, 0xA1, 0xA2,
        0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD,
        0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7,
    };
    const auto bytes = reply.raw_bytes();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);

    // Every request shares the stored frame instead of copying it.
    const Reply again = get_frame(app, json_call("get_frame", {{"monitor", 7}}));
    EXPECT_EQ(again.block, reply.block);
    // Reading a frame leaves the session in place.
    EXPECT_TRUE(app.state.session.get().has_value());
}

TEST_F(FrameCommands, FrameErrors) {
    struct Row {
        const char* name;
        bool capture;
        nlohmann::json args;
        const char* error;
    };
    const Row rows[] = {
        {"no capture", false, {{"monitor", 7}}, "没有进行中的截图"},
        {"display not in the capture", true, {{"monitor", 5}}, "找不到该显示器的帧"},
        {"missing monitor", true, nlohmann::json::object(),
         "command get_frame missing required key monitor"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts with no session, so only rows with a capture open one.
        app.state.session.set(std::nullopt);
        if (row.capture) {
            open_capture();
        }
        const Reply reply = get_frame(app, json_call("get_frame", row.args));
        EXPECT_EQ(reply.kind, Reply::Kind::Error);
        EXPECT_EQ(reply.text, row.error);
    }
}

TEST_F(FrameCommands, CancelEndsTheCaptureAndResetsTheOverlays) {
    for (bool with_capture : {true, false}) {
        SCOPED_TRACE(with_capture ? "with a capture" : "without a capture");
        FakeShell sh;
        ASSERT_TRUE(sh.build_window(plain_window("overlay-7", true)));
        ASSERT_TRUE(sh.build_window(plain_window("overlay-8")));
        app.platform.shell = &sh;
        if (with_capture) {
            open_capture();
        }
        clear_log();
        // Cancelling clears any session, hides and resets both overlays, and logs the same line
        // whether or not a capture was open. A frame request afterwards finds no capture.
        const Reply reply =
            cancel_capture(app, json_call("cancel_capture", nlohmann::json::object()));
        EXPECT_EQ(reply.kind, Reply::Kind::Null);
        EXPECT_FALSE(app.state.session.get().has_value());
        EXPECT_FALSE(sh.windows["overlay-7"].visible);
        ASSERT_EQ(sh.events.size(), 2u);
        EXPECT_EQ(sh.events[0].event, "zorvi://reset");
        EXPECT_EQ(sh.events[1].label, "overlay-8");
        EXPECT_THAT(lines(), ElementsAre("已取消"));
        const Reply frame = get_frame(app, json_call("get_frame", {{"monitor", 7}}));
        EXPECT_EQ(frame.text, "没有进行中的截图");
    }
}

} // namespace
} // namespace zorvi
