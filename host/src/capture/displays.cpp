/*
 * Turns the screen's display list and its floating-point bounds into integer display records:
 * list_displays picks the ids and make_display rounds each bound through round_position and
 * round_size.
 */
#include "capture/displays.h"

#include <cmath>
#include <string>

namespace zorvi {
namespace {

// The largest double below one half: adding it and cutting the fraction off rounds half away
// from zero without lifting 0.49999999999999994 itself to 1.
constexpr double k_just_below_half = 0.49999999999999994;

// Examples: 2.5 gives 3, -2.5 gives -3, and 2.49 gives 2.
double round_half_away(double value) {
    return std::trunc(value + std::copysign(k_just_below_half, value));
}

} // namespace

int32_t round_position(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double r = round_half_away(value);
    // The bounds are compared on the rounded double before the cast, because casting a value
    // outside int32_t's range is undefined; infinities are caught here too.
    if (r <= -2147483648.0) {
        return INT32_MIN;
    }
    if (r >= 2147483647.0) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(r);
}

uint32_t round_size(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double r = round_half_away(value);
    if (r <= 0.0) {
        return 0;
    }
    if (r >= 4294967295.0) {
        return UINT32_MAX;
    }
    return static_cast<uint32_t>(r);
}

Display make_display(uint32_t id, const ScreenBounds& b) {
    return Display{id, round_position(b.x), round_position(b.y), round_size(b.width),
                   round_size(b.height)};
}

Result<std::vector<Display>> list_displays(Screen& screen) {
    const uint32_t main = screen.main_display();
    DisplayIdList active = screen.active_displays(max_displays);
    if (active.code != 0) {
        return Error("CGGetActiveDisplayList 失败：" + std::to_string(active.code));
    }
    std::vector<uint32_t> ids = std::move(active.ids);
    // A successful call that lists no active display falls back to the online list, and a failure
    // of that second call is ignored. Only when that list is also empty does the main display
    // stand alone, and a main id of 0 then ends in an error.
    if (ids.empty()) {
        DisplayIdList online = screen.online_displays(max_displays);
        if (online.code == 0) {
            ids = std::move(online.ids);
        }
        if (ids.empty()) {
            if (main == 0) {
                return Error("没有找到显示器");
            }
            ids.push_back(main);
        }
    }
    // A longer list keeps its first 16 ids in their order.
    if (ids.size() > max_displays) {
        ids.resize(max_displays);
    }
    std::vector<Display> out;
    out.reserve(ids.size());
    for (uint32_t id : ids) {
        out.push_back(make_display(id, screen.display_bounds(id)));
    }
    return out;
}

} // namespace zorvi
