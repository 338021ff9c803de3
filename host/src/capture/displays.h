#pragma once

#include "base/result.h"
#include "platform/screen.h"
#include "records/records.h"

#include <cstdint>
#include <vector>

namespace zorvi {

// A display list never holds more than this many displays.
inline constexpr uint32_t max_displays = 16;

// The rounding of display bounds: half away from zero, then saturated to the field's range; a
// value that is not a number gives 0.
int32_t round_position(double value);
uint32_t round_size(double value);
Display make_display(uint32_t id, const ScreenBounds& bounds);

// The displays of a capture, 1 to 16 of them: the active ones, else the online ones, else the
// main display alone.
Result<std::vector<Display>> list_displays(Screen& screen);

} // namespace zorvi
