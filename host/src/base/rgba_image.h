#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zorvi {

// A look at width * height pixels of R, G, B, A bytes, rows top first, no padding between rows.
// It owns nothing: the pixels belong to whoever made the view.
struct RgbaView {
    uint32_t width = 0;
    uint32_t height = 0;
    std::span<const uint8_t> pixels;
};

// Pixels laid out as in `RgbaView`, owned.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;

    bool operator==(const RgbaImage&) const = default;
    operator RgbaView() const { return {width, height, pixels}; }
};

} // namespace zorvi
