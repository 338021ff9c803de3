#pragma once

#include <optional>
#include <vector>

namespace zorvi {

// A rectangle on the screen: its top-left corner and its size, in one unit throughout.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ScreenRect&) const = default;
};

struct SizeI {
    int width = 0;
    int height = 0;
};

// The part of `monitor` that windows may use: `work` (a window manager's work area, which may
// span several monitors) cut to the monitor, or the whole monitor when they do not meet.
ScreenRect monitor_work_area(const ScreenRect& monitor, const std::optional<ScreenRect>& work);

// The monitor that holds `x`, `y`, else the first one (the primary monitor comes first), else
// nothing.
std::optional<ScreenRect> monitor_at(const std::vector<ScreenRect>& monitors, int x, int y);

// Where a window's frame goes so that all of it lies in `work`: no larger than the work area,
// moved only as far as it must be to come inside it.
ScreenRect fit_into(const ScreenRect& frame, const ScreenRect& work);

} // namespace zorvi
