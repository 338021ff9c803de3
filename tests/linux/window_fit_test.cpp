/*
 * Checks the geometry helpers that place a window: fitting a frame into a work area, finding the
 * monitor under a point and cutting a work area down to one monitor.
 */
#include "platform/linux/window_fit.h"

#include <gtest/gtest.h>

namespace zorvi {
namespace {

TEST(WindowFit, AFrameComesInsideTheWorkAreaAndNoLargerThanIt) {
    struct Row {
        const char* name;
        ScreenRect frame;
        ScreenRect want;
    };
    // A 1280 x 720 monitor with a 29-pixel panel along its top.
    const ScreenRect work{0, 29, 1280, 691};
    // Rects read x, y, width, height; a frame too large is cut to the area, and one poking out is
    // moved back, so the right-and-bottom case lands at 1280 - 680 = 600 and 29 + 691 - 529 = 191.
    const Row rows[] = {
        {"GTK's file chooser at its own size", {92, 29, 1096, 851}, {92, 29, 1096, 691}},
        {"a window that fits stays where it is", {300, 110, 680, 529}, {300, 110, 680, 529}},
        {"under the panel: moved down", {300, 0, 680, 529}, {300, 29, 680, 529}},
        {"past the right and bottom edges: moved back", {900, 500, 680, 529}, {600, 191, 680, 529}},
        {"wider and taller than the work area", {-50, -50, 2192, 1644}, {0, 29, 1280, 691}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fit_into(row.frame, work), row.want);
    }
}

TEST(WindowFit, TheWorkAreaOfAMonitor) {
    // Two monitors side by side; the window manager's work area spans both, less a panel on top.
    const std::vector<ScreenRect> monitors{{0, 0, 1280, 720}, {1280, 0, 1280, 720}};
    EXPECT_EQ(monitor_at(monitors, 1500, 100), (ScreenRect{1280, 0, 1280, 720}));
    // A point on no monitor falls back to the first; an empty list gives no monitor.
    EXPECT_EQ(monitor_at(monitors, 5000, 100), (ScreenRect{0, 0, 1280, 720}));
    EXPECT_EQ(monitor_at({}, 0, 0), std::nullopt);
    const ScreenRect both{0, 29, 2560, 691};
    EXPECT_EQ(monitor_work_area(monitors[1], both), (ScreenRect{1280, 29, 1280, 691}));
    // With no work area, or one that misses the monitor, the monitor itself is the work area.
    EXPECT_EQ(monitor_work_area(monitors[1], std::nullopt), monitors[1]);
    EXPECT_EQ(monitor_work_area(monitors[1], ScreenRect{0, 0, 1280, 720}), monitors[1]);
}

} // namespace
} // namespace zorvi
