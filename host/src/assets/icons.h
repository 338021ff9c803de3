#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zorvi {

// Straight (not premultiplied) 8-bit RGBA, rows top first, 4 bytes a pixel, no row padding.
struct IconPixels {
    std::span<const uint8_t> rgba;
    uint32_t width;
    uint32_t height;
};

// The application picture at 256 x 256, the default icon of every window. Read-only data
// decoded at build time from the 256-pixel entry of host/icons/icon.icns.
IconPixels window_icon();

// The 44 x 44 status icon: black brackets and dot on transparent, meant to be recoloured from
// its alpha like a symbolic icon.
IconPixels tray_icon();
// The same picture as the PNG file it was made from (host/icons/tray.png).
std::span<const uint8_t> tray_icon_png();
// The same picture as SVG shapes (host/icons/tray-symbolic.svg), which GTK recolours to the
// panel's text colour as a symbolic icon; PNG files named symbolic stay black.
std::string_view tray_icon_svg();

} // namespace zorvi
