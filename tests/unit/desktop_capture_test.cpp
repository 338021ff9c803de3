// Captures from one picture of the whole desktop (a screenshot portal's), and the session whose
// screen the program cannot see.
#include "capture/blind_session.h"
#include "capture/desktop_cut.h"
#include "capture/start_capture.h"
#include "capture/wayland_capture.h"
#include "capture_fixture.h"
#include "fakes/fake_notices.h"

namespace zorvi {
namespace {

using ::testing::ElementsAre;

// Each display's point rectangle is placed relative to the layout's bounding box and scaled to the
// picture. In the fourth row, the box runs from (-1280, -200) to (1920, 1080), so the main display
// lands at (1280, 200). In the last row, the density is 1.5 and the shared edge at 333 points
// becomes 500 for both rectangles. The first rectangle therefore ends where the second begins, and
// the second runs to 1001.
TEST(DesktopCut, EachDisplaysRectangleAtThePicturesDensity) {
    struct Row {
        const char* name;
        std::vector<Display> displays;
        uint32_t width;
        uint32_t height;
        std::vector<PixelRect> expected;
    };
    const Row rows[] = {
        {"side by side, one pixel a point",
         {{1, 0, 0, 1920, 1080}, {2, 1920, 0, 1280, 1024}},
         3200,
         1080,
         {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}},
        {"the picture in device pixels of a scale-2 layout",
         {{1, 0, 0, 1440, 900}, {2, 1440, 0, 1280, 720}},
         5440,
         1800,
         {{0, 0, 2880, 1800}, {2880, 0, 2560, 1440}}},
        {"a picture smaller than the layout",
         {{1, 0, 0, 1920, 1080}, {2, 1920, 0, 1920, 1080}},
         1920,
         540,
         {{0, 0, 960, 540}, {960, 0, 960, 540}}},
        {"a display left of and above the main one",
         {{1, 0, 0, 1920, 1080}, {2, -1280, -200, 1280, 1024}},
         3200,
         1280,
         {{1280, 200, 1920, 1080}, {0, 0, 1280, 1024}}},
        {"a stacked layout at a fractional density: shared edges, no gap",
         {{1, 0, 0, 1000, 333}, {2, 0, 333, 1000, 334}},
         1500,
         1001,
         {{0, 0, 1500, 500}, {0, 500, 1500, 501}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto rects = cut_desktop_picture(row.displays, row.width, row.height);
        ASSERT_TRUE(rects) << rects.error().long_text();
        EXPECT_EQ(*rects, row.expected);
    }
}

// Refused when width and height give different densities, when the picture is empty, or when a
// display would get no pixel. An empty display list is refused too.
TEST(DesktopCut, RefusesAPictureThatIsNotOfTheLayout) {
    struct Row {
        const char* name;
        uint32_t width;
        uint32_t height;
        const char* error;
    };
    // Two displays side by side, 3200 × 1080 points.
    const std::vector<Display> layout{{1, 0, 0, 1920, 1080}, {2, 1920, 0, 1280, 1080}};
    const Row rows[] = {
        {"only the first display", 1920, 1080, "桌面截图 1920×1080 与显示器布局 3200×1080 不符"},
        {"stretched", 3200, 2160, "桌面截图 3200×2160 与显示器布局 3200×1080 不符"},
        {"empty", 0, 0, "桌面截图 0×0 与显示器布局 3200×1080 不符"},
        {"so small that a display gets no pixel", 1, 1, "桌面截图 1×1 与显示器布局 3200×1080 不符"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto rects = cut_desktop_picture(layout, row.width, row.height);
        ASSERT_FALSE(rects);
        EXPECT_EQ(rects.error().short_text(), row.error);
    }
    EXPECT_FALSE(cut_desktop_picture({}, 10, 10));
}

// A BGRX picture whose pixel at (x, y) holds blue x, green y and red 7.
FakeScreen::Image position_picture(uint32_t width, uint32_t height, size_t padding = 0) {
    // Pixel bytes beyond the first three, and any row padding, keep the fill byte 0xEE. Each
    // coordinate is stored modulo 256.
    FakeScreen::Image image;
    image.width = width;
    image.height = height;
    image.stride = size_t{width} * 4 + padding;
    image.bytes.assign(image.stride * height, 0xEE);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &image.bytes[y * image.stride + x * 4];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 7;
        }
    }
    return image;
}

// The RGBA pixel (x, y) of a frame.
std::vector<uint8_t> pixel(const DisplayFrame& frame, uint32_t x, uint32_t y) {
    // Frames are tightly packed RGBA, width × 4 bytes per row, with no padding.
    const size_t i = (size_t{y} * frame.image.width + x) * 4;
    return {frame.image.pixels.begin() + static_cast<std::ptrdiff_t>(i),
            frame.image.pixels.begin() + static_cast<std::ptrdiff_t>(i + 4)};
}

class DesktopCapture : public CaptureFixture {
protected:
    // The layout's box spans 70 × 20 points, since the second display covers y 5 to 15.
    DesktopCapture() {
        app.platform.notices = &notices;
        screen.main_id = 1;
        // 40 × 20 and 30 × 10 points, the second beside the first and 5 points lower.
        screen.add_display(1, 0, 0, 40, 20);
        screen.add_display(2, 40, 5, 30, 10);
    }
    bool has_session() {
        return app.state.session.with([](auto& s) { return s.has_value(); });
    }
    FakeNotices notices;
};

TEST_F(DesktopCapture, CutsOnePictureIntoAFramePerDisplay) {
    // Device pixels of scale 2 with padded rows: 140 × 40 for the 70 × 20 points box.
    screen.desktop = position_picture(140, 40, 12);
    start_capture(app);
    EXPECT_THAT(lines(),
                ElementsAre("截屏完成 2 个显示器，用时 Nms", "预建叠层窗口 2 个，用时 Nms"));
    EXPECT_EQ(screen.desktop_grabs, 1);
    EXPECT_TRUE(screen.grabs.empty());
    auto session = app.state.session.get();
    ASSERT_TRUE(session);
    ASSERT_EQ(session->frames.size(), 2u);
    const DisplayFrame& first = session->frames[0];
    EXPECT_EQ(first.display_id, 1u);
    EXPECT_EQ(first.image.width, 80u);
    EXPECT_EQ(first.image.height, 40u);
    EXPECT_EQ(first.scale, 2.0f);
    // A BGRX source pixel (x, y, 7) becomes RGBA (7, y, x), and alpha is set to 255 rather than
    // copied from the fill byte.
    EXPECT_EQ(pixel(first, 0, 0), (std::vector<uint8_t>{7, 0, 0, 255}));
    EXPECT_EQ(pixel(first, 79, 39), (std::vector<uint8_t>{7, 39, 79, 255}));
    const DisplayFrame& second = session->frames[1];
    EXPECT_EQ(second.display_id, 2u);
    EXPECT_EQ(second.x, 40);
    EXPECT_EQ(second.y, 5);
    EXPECT_EQ(second.image.width, 60u);
    EXPECT_EQ(second.image.height, 20u);
    EXPECT_EQ(second.scale, 2.0f);
    // Its top-left pixel is the picture's (80, 10); its last one the picture's (139, 29).
    EXPECT_EQ(pixel(second, 0, 0), (std::vector<uint8_t>{7, 10, 80, 255}));
    EXPECT_EQ(pixel(second, 59, 19), (std::vector<uint8_t>{7, 29, 139, 255}));
    // One overlay window is pre-built for each display, labelled with the display's id.
    ASSERT_EQ(shell.events.size(), 2u);
    EXPECT_EQ(shell.events[1].label, "overlay-2");
}

TEST_F(DesktopCapture, FailuresAreLoggedAndStoreNothing) {
    struct Row {
        const char* name;
        std::variant<GrabFailure, FakeScreen::Image> desktop;
        const char* cause;
    };
    // The first display's last row ends one byte early.
    FakeScreen::Image short_picture = position_picture(70, 20);
    // With a stride of 280 bytes, the first display's row 19 needs 19 × 280 + 160 bytes.
    short_picture.bytes.resize(19 * 280 + 40 * 4 - 1);
    // The first two rows fail the grab itself; the others get a picture that the cut or the size
    // check refuses.
    const Row rows[] = {
        {"no picture", GrabFailure::NoImage, "没有得到桌面截图"},
        {"no pixels", GrabFailure::NoPixels, "读取像素失败"},
        {"a picture of the first display only", position_picture(40, 20),
         "桌面截图 40×20 与显示器布局 70×20 不符"},
        {"a picture one byte short", short_picture, "像素尺寸不符"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        screen.desktop = row.desktop;
        clear_log();
        start_capture(app);
        // The same fixed hint follows every cause, and no session or overlay window is left
        // behind.
        EXPECT_THAT(lines(), ElementsAre(std::string("截屏失败: ") + row.cause +
                                         "。请在 系统设置 › 隐私与安全性 › 屏幕录制 中允许 "
                                         "Zorvi。"));
        EXPECT_FALSE(has_session());
        EXPECT_TRUE(shell.events.empty());
    }
}

TEST_F(DesktopCapture, AnXWaylandClientRefusesToCaptureAndSaysWhy) {
    struct Row {
        const char* language;
        const char* text;
    };
    const Row rows[] = {
        {"en", "Zorvi cannot capture the screen here: it runs as an X11 program on XWayland "
               "inside a Wayland session, where it sees only a black screen. Start Zorvi again "
               "without GDK_BACKEND=x11 so that it runs as a Wayland program."},
        {"zh", "Zorvi 无法在这里截屏：它作为 X11 程序运行在 Wayland 会话的 XWayland "
               "上，只能看到黑屏。请去掉 GDK_BACKEND=x11 后重新启动 Zorvi，让它作为 Wayland "
               "程序运行。"},
    };
    // The desktop picture is ready, so the refusal comes from the session kind, not from a failed
    // grab.
    app.session = SessionKind::XWaylandInWayland;
    screen.desktop = position_picture(70, 20);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.language);
        // The notice text follows the configured language, while the log line is the same for each
        // language.
        app.state.config.with([&](Config& c) { c.general.language = row.language; });
        clear_log();
        notices.shown.clear();
        start_capture(app);
        EXPECT_THAT(lines(), ElementsAre("不截屏：Zorvi 作为 X11 程序运行在 Wayland 会话的 "
                                         "XWayland 上，只能截到黑屏。请去掉 GDK_BACKEND=x11 "
                                         "重新启动 Zorvi，让它作为 Wayland 程序运行。"));
        ASSERT_EQ(notices.shown.size(), 1u);
        EXPECT_EQ(notices.shown[0].title, "Zorvi");
        EXPECT_EQ(notices.shown[0].text, row.text);
        EXPECT_EQ(screen.desktop_grabs, 0);
        EXPECT_TRUE(screen.grabs.empty());
        EXPECT_FALSE(has_session());
    }
    // Start-up says so once, instead of the permission check.
    clear_log();
    // A denying answer is queued, but access_requests stays 0: in this session the start-up check
    // logs instead of asking.
    screen.access_answers = {false};
    check_capture_access_at_startup(app);
    EXPECT_THAT(lines(), ElementsAre("Zorvi 作为 X11 程序运行在 Wayland 会话的 XWayland "
                                     "上：这里截不到屏幕，截屏会被拒绝。请去掉 GDK_BACKEND=x11 "
                                     "重新启动 Zorvi。"));
    EXPECT_EQ(screen.access_requests, 0);
}

// The first signal alone makes a Wayland session. Without it, the second tells XWayland from a
// plain X server.
TEST(SessionKind, TheToolkitsDisplayDecidesAndOnlyXWaylandIsBlind) {
    struct Row {
        const char* name;
        SessionSignals signals;
        SessionKind expected;
    };
    const Row rows[] = {
        {"a Wayland client", {true, false}, SessionKind::Wayland},
        {"an X server of its own", {false, false}, SessionKind::X11},
        {"an X11 client of XWayland", {false, true}, SessionKind::XWaylandInWayland},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(session_kind(row.signals), row.expected);
    }
}

// Only the exact values "portal" and "screencopy" are honoured, and screencopy only where it is
// offered. Any other value, including "Portal" and the empty string, falls back to the offer.
TEST(WaylandCapture, ScreencopyWhereOfferedUnlessThePortalIsAskedFor) {
    struct Row {
        const char* name;
        bool offered;
        const char* forced;
        WaylandCapture expected;
    };
    const Row rows[] = {
        {"offered", true, nullptr, WaylandCapture::Screencopy},
        {"not offered", false, nullptr, WaylandCapture::Portal},
        {"the portal asked for", true, "portal", WaylandCapture::Portal},
        {"screencopy asked for where there is none", false, "screencopy", WaylandCapture::Portal},
        {"screencopy asked for", true, "screencopy", WaylandCapture::Screencopy},
        {"an unknown value", true, "Portal", WaylandCapture::Screencopy},
        {"empty", false, "", WaylandCapture::Portal},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(choose_wayland_capture(row.offered, row.forced), row.expected);
    }
    // The second argument of wayland_capture_line decides, for the portal, between the line naming
    // the portal and the line saying neither way is there.
    EXPECT_EQ(wayland_capture_line(WaylandCapture::Screencopy, false),
              "Wayland 会话：用 wlroots screencopy 截屏");
    EXPECT_EQ(wayland_capture_line(WaylandCapture::Portal, true),
              "Wayland 会话：用截图门户（org.freedesktop.portal.Screenshot）截屏");
    EXPECT_EQ(wayland_capture_line(WaylandCapture::Portal, false),
              "Wayland 会话：混成器不提供 screencopy，会话总线上也没有截图门户"
              "（org.freedesktop.portal.Screenshot），截屏会不成功");
}

} // namespace
} // namespace zorvi
