/*
 * Copies one rectangle of an RGBA view into a new, tightly packed image, clamping the rectangle
 * into the source first and copying it one row at a time.
 */
#include "capture/crop.h"

#include <algorithm>
#include <cstring>

namespace zorvi {

RgbaImage crop_image(RgbaView image, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    const uint32_t W = image.width;
    const uint32_t H = image.height;
    // The origin is pulled onto the last column or row, and the size is cut to what lies right of
    // and below it: in a 100-pixel-wide source, x = 150 and w = 10 give x1 = 99 and w1 = 1.
    uint32_t x1 = std::min(x, W == 0 ? 0 : W - 1);
    uint32_t y1 = std::min(y, H == 0 ? 0 : H - 1);
    uint32_t w1 = std::min(w, W - x1);
    if (w1 == 0) {
        w1 = 1;
    }
    uint32_t h1 = std::min(h, H - y1);
    if (h1 == 0) {
        h1 = 1;
    }
    // Only an empty source changes here: its crop keeps the empty side.
    uint32_t w2 = std::min(w1, W - x1);
    uint32_t h2 = std::min(h1, H - y1);

    RgbaImage out;
    out.width = w2;
    out.height = h2;
    out.pixels.resize(size_t{w2} * h2 * 4);
    const size_t src_stride = size_t{W} * 4;
    const size_t row_bytes = size_t{w2} * 4;
    for (uint32_t j = 0; j < h2; ++j) {
        std::memcpy(out.pixels.data() + j * row_bytes,
                    image.pixels.data() + (y1 + j) * src_stride + size_t{x1} * 4, row_bytes);
    }
    return out;
}

} // namespace zorvi
