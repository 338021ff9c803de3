#pragma once

#include <cstdint>
#include <vector>

namespace zorvi {

// width * height pixels of R, G, B, A bytes, rows top first, no padding between rows.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;

    bool operator==(const RgbaImage&) const = default;
};

} // namespace zorvi
