#pragma once

#include "base/clock.h"
#include "base/rgba_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zorvi {

// One display as listed for a capture, in global display points.
struct Display {
    uint32_t id = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;

    bool operator==(const Display&) const = default;
};

// "Display { id: 5, x: 0, y: -25, width: 800, height: 600 }"
std::string debug_form(const Display& d);

// One display's frozen image with its place on the desktop.
struct DisplayFrame {
    RgbaImage image; // physical pixels, alpha 255
    uint32_t display_id = 0;
    int32_t x = 0; // points
    int32_t y = 0;
    float scale = 1.0f; // image pixels per point
};

// Image width over display width as 32-bit floats, 1.0 for a display of width 0.
float frame_scale(uint32_t image_width, uint32_t display_width);

DisplayFrame make_frame(const Display& display, RgbaImage image);

// One capture: a frame per listed display, in list order, never empty, and the monotonic time
// at which the capture started. Never modified once stored.
struct CaptureSession {
    std::vector<DisplayFrame> frames;
    MonoTime started;
};

} // namespace zorvi
