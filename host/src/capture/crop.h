#pragma once

#include "base/rgba_image.h"

#include <cstdint>

namespace zorvi {

// A new image of the rectangle, clamped into the source and at least 1 x 1 for any source with
// a pixel.
RgbaImage crop_image(RgbaView image, uint32_t x, uint32_t y, uint32_t w, uint32_t h);

} // namespace zorvi
