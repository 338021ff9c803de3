#pragma once

#include "base/result.h"
#include "records/records.h"

#include <cstdint>
#include <vector>

namespace zorvi {

// A rectangle of a picture, in its pixels.
struct PixelRect {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const PixelRect&) const = default;
};

// Where each display lies in one picture of the whole desktop (a screenshot portal's): the
// picture shows the box around every display, at a density of its own (device pixels of the
// densest display, or points). Each display's edges are mapped by the picture's density along
// each axis and rounded, so that displays that touch share their edge pixels without a gap or
// an overlap. One rectangle per display, in list order.
//
// Fails when the picture's density differs between its axes by more than a pixel's worth (the
// picture is not of this layout: a portal that showed one display of several) or when a display
// would get no pixel.
Result<std::vector<PixelRect>> cut_desktop_picture(const std::vector<Display>& displays,
                                                   uint32_t picture_width, uint32_t picture_height);

} // namespace zorvi
