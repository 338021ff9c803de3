// The X11 screen against a real X server: run through tests/gui_env.sh with the monitors
// 1280x720+0+0,1280x720+1280+0 on a 2560x720 screen.
#include "capture/pixel_convert.h"
#include "capture/start_capture.h"
#include "platform/linux/screen_x11.h"
#include "records/records.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace zorvi {
namespace {

// Paints the root window through a connection of the test's own: the left monitor red, the
// right one blue, and a green 4 × 4 square 10 pixels into the right monitor.
class ScreenX11Test : public ::testing::Test {
protected:
    // Paints the root window through the test's own connection before any ScreenX11 is made, so
    // each screen object under test reads pixels that are already on the server.
    void SetUp() override {
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr) << "no X server";
        const ::Window root = DefaultRootWindow(m_display);
        GC gc = XCreateGC(m_display, root, 0, nullptr);
        fill(gc, 0xff0000, 0, 0, 1280, 720);
        fill(gc, 0x0000ff, 1280, 0, 1280, 720);
        // The green square covers root pixels 1290 to 1293 across and 10 to 13 down, which is 10
        // to 13 on both axes of the right monitor, since that monitor starts at x 1280.
        fill(gc, 0x00ff00, 1290, 10, 4, 4);
        XFreeGC(m_display, gc);
        // XSync flushes the queued fills and waits for the server to handle them; without it the
        // drawing could still sit in this connection's buffer when the grab asks for pixels.
        XSync(m_display, False);
    }
    void TearDown() override {
        // A failed ASSERT in SetUp leaves the display null, so closing is guarded.
        if (m_display != nullptr) {
            XCloseDisplay(m_display);
        }
    }
    void fill(GC gc, unsigned long pixel, int x, int y, unsigned w, unsigned h) {
        XSetForeground(m_display, gc, pixel);
        XFillRectangle(m_display, DefaultRootWindow(m_display), gc, x, y, w, h);
    }
    // With only_if_exists set to True, XInternAtom returns None (0) for a name the server does not
    // know, so an unknown monitor name can never equal the id it is checked against.
    uint32_t atom(const char* name) {
        return static_cast<uint32_t>(XInternAtom(m_display, name, True));
    }
    // The identifier of the server's first RandR output, which the first monitor is expected to
    // carry; the resources are freed before the id is returned.
    uint32_t first_output() {
        XRRScreenResources* res =
            XRRGetScreenResourcesCurrent(m_display, DefaultRootWindow(m_display));
        EXPECT_NE(res, nullptr);
        EXPECT_GT(res->noutput, 0);
        const auto id = static_cast<uint32_t>(res->outputs[0]);
        XRRFreeScreenResources(res);
        return id;
    }

    ::Display* m_display = nullptr;
};

// Blue, green, red of pixel (x, y) of a grab.
std::vector<uint8_t> bgr_at(const ScreenImage& image, size_t x, size_t y) {
    // Rows lie stride bytes apart at 4 bytes per pixel: with a stride of 5120, pixel (10, 10)
    // starts at 10 × 5120 + 40 = 51240.
    const uint8_t* p = image.bytes.data() + y * image.stride + x * 4;
    return {p[0], p[1], p[2]};
}

TEST_F(ScreenX11Test, ListsTheMonitorsPrimaryFirst) {
    ScreenX11 screen;
    ASSERT_TRUE(screen.is_connected());
    const DisplayIdList active = screen.active_displays(16);
    EXPECT_EQ(active.code, 0);
    ASSERT_EQ(active.ids.size(), 2u);
    // The first monitor holds the server's output, the second none: its name is its identifier.
    EXPECT_EQ(active.ids[0], first_output());
    EXPECT_EQ(active.ids[1], atom("ZORVI1"));
    EXPECT_EQ(screen.main_display(), active.ids[0]);
    EXPECT_EQ(screen.online_displays(16).ids, active.ids);
    // The count caps the list without reordering it, so asking for one id gives only the primary.
    EXPECT_EQ(screen.online_displays(1).ids, std::vector<uint32_t>{active.ids[0]});

    const ScreenBounds left = screen.display_bounds(active.ids[0]);
    const ScreenBounds right = screen.display_bounds(active.ids[1]);
    EXPECT_EQ(left.x, 0.0);
    EXPECT_EQ(left.width, 1280.0);
    EXPECT_EQ(left.height, 720.0);
    EXPECT_EQ(right.x, 1280.0);
    EXPECT_EQ(right.y, 0.0);
    EXPECT_EQ(right.width, 1280.0);
    EXPECT_EQ(right.height, 720.0);
    // An id that names no monitor gives zero-sized bounds rather than a failure.
    const ScreenBounds unknown = screen.display_bounds(12345);
    EXPECT_EQ(unknown.width, 0.0);
}

TEST_F(ScreenX11Test, GrabsWhatIsOnTheRootWindow) {
    struct Row {
        const char* name;
        ScreenX11::SharedMemory shm;
        bool uses_shm;
    };
    const Row rows[] = {
        {"shared memory", ScreenX11::SharedMemory::Auto, true},
        {"plain request", ScreenX11::SharedMemory::Off, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScreenX11 screen(row.shm);
        EXPECT_EQ(screen.uses_shared_memory(), row.uses_shm);
        const auto ids = screen.active_displays(16).ids;
        ASSERT_EQ(ids.size(), 2u);

        int handed_out = 0;
        // On success grab returns an empty optional and hands the image to the callback;
        // handed_out shows the callback actually ran.
        auto left = screen.grab(ids[0], [&](const ScreenImage& l) {
            ++handed_out;
            EXPECT_EQ(l.width, 1280u);
            EXPECT_EQ(l.height, 720u);
            EXPECT_GE(l.stride, 1280u * 4);
            // The stride may exceed 1280 × 4, so only the last row's end is checked: 719 × 5120 +
            // 5120 = 3686400 bytes when there is no padding.
            ASSERT_GE(l.bytes.size(), 719 * l.stride + 1280 * 4);
            // The fill pixel 0xff0000 reads back as bytes 00 00 ff: blue comes first in the grab.
            EXPECT_EQ(bgr_at(l, 0, 0), (std::vector<uint8_t>{0x00, 0x00, 0xff}));
            EXPECT_EQ(bgr_at(l, 1279, 719), (std::vector<uint8_t>{0x00, 0x00, 0xff}));
        });
        EXPECT_FALSE(left.has_value());

        auto right = screen.grab(ids[1], [&](const ScreenImage& r) {
            ++handed_out;
            EXPECT_EQ(r.width, 1280u);
            ASSERT_GE(r.bytes.size(), 719 * r.stride + 1280 * 4);
            EXPECT_EQ(bgr_at(r, 0, 0), (std::vector<uint8_t>{0xff, 0x00, 0x00}));
            // Grab coordinates are relative to the monitor: root x 1290 is x 10 here, and x 14
            // lies just past the 4-pixel square.
            EXPECT_EQ(bgr_at(r, 10, 10), (std::vector<uint8_t>{0x00, 0xff, 0x00}));
            EXPECT_EQ(bgr_at(r, 13, 13), (std::vector<uint8_t>{0x00, 0xff, 0x00}));
            EXPECT_EQ(bgr_at(r, 14, 14), (std::vector<uint8_t>{0xff, 0x00, 0x00}));
        });
        EXPECT_FALSE(right.has_value());
        EXPECT_EQ(handed_out, 2);

        // An unknown id fails with NoImage, and the unchanged count shows the callback was never
        // called.
        auto unknown = screen.grab(12345, [&](const ScreenImage&) { ++handed_out; });
        EXPECT_EQ(unknown, GrabFailure::NoImage);
        EXPECT_EQ(handed_out, 2);
    }
}

TEST_F(ScreenX11Test, GrabbedDisplayBecomesAnOpaqueRgbaFrame) {
    ScreenX11 screen;
    const auto ids = screen.active_displays(16).ids;
    ASSERT_EQ(ids.size(), 2u);
    auto frame = grab_display(screen, Display{ids[1], 1280, 0, 1280, 720}, conversion_workers());
    ASSERT_TRUE(frame) << frame.error().short_text();
    EXPECT_EQ(frame->scale, 1.0f);
    const auto& px = frame->image.pixels;
    // The frame is tightly packed RGBA 1280 pixels wide, so pixel (10, 10) starts at (10 × 1280 +
    // 10) × 4 = 51240, and an alpha of 0xff marks it opaque.
    const size_t green = (10 * 1280 + 10) * 4;
    EXPECT_EQ(std::vector<uint8_t>(px.begin() + green, px.begin() + green + 4),
              (std::vector<uint8_t>{0x00, 0xff, 0x00, 0xff}));
    EXPECT_EQ(std::vector<uint8_t>(px.end() - 4, px.end()),
              (std::vector<uint8_t>{0x00, 0x00, 0xff, 0xff}));
}

} // namespace
} // namespace zorvi
