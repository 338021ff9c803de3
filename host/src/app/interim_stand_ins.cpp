#include "app/interim_stand_ins.h"

#include <algorithm>
#include <cmath>

namespace zorvi {

void start_capture(App& app) {
    (void)app;
}

void show_settings_window(App& app) {
    (void)app;
}

// Four corner brackets around a round dot, black on transparent, as the embedded icon shows.
Result<RgbaImage> tray_icon_image() {
    constexpr uint32_t size = 44;
    constexpr uint32_t inset = 3;
    constexpr uint32_t arm = 13;
    constexpr uint32_t thick = 4;
    RgbaImage img{size, size, std::vector<uint8_t>(size * size * 4, 0)};
    auto in_bracket = [&](uint32_t x, uint32_t y) {
        uint32_t fx = std::min(x, size - 1 - x); // distance from the nearer side edge
        uint32_t fy = std::min(y, size - 1 - y);
        bool horizontal = fy >= inset && fy < inset + thick && fx >= inset && fx < inset + arm;
        bool vertical = fx >= inset && fx < inset + thick && fy >= inset && fy < inset + arm;
        return horizontal || vertical;
    };
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            double dx = x + 0.5 - size / 2.0;
            double dy = y + 0.5 - size / 2.0;
            double dot = std::clamp(8.5 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
            double alpha = in_bracket(x, y) ? 1.0 : dot;
            img.pixels[(y * size + x) * 4 + 3] = static_cast<uint8_t>(std::lround(alpha * 255));
        }
    }
    return img;
}

} // namespace zorvi
