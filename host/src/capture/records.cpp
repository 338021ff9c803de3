/*
 * Builds the printable form of a display, and the frame record that pairs a converted image with
 * its display's id, origin and scale.
 */
#include "capture/records.h"

namespace zorvi {

std::string debug_form(const Display& d) {
    return "Display { id: " + std::to_string(d.id) + ", x: " + std::to_string(d.x) +
           ", y: " + std::to_string(d.y) + ", width: " + std::to_string(d.width) +
           ", height: " + std::to_string(d.height) + " }";
}

float frame_scale(uint32_t image_width, uint32_t display_width) {
    if (display_width == 0) {
        return 1.0f;
    }
    // Example: a 2880-pixel-wide image of a display 1440 points wide gives 2.0.
    return static_cast<float>(image_width) / static_cast<float>(display_width);
}

DisplayFrame make_frame(const Display& display, RgbaImage image) {
    DisplayFrame f;
    // The scale is taken before the image is moved into the frame.
    f.scale = frame_scale(image.width, display.width);
    f.image = std::move(image);
    f.display_id = display.id;
    f.x = display.x;
    f.y = display.y;
    return f;
}

} // namespace zorvi
