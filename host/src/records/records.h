#pragma once

#include "base/byte_block.h"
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

// One display's frozen image with its place on the desktop. The pixels are stored as the frame
// reply of `get_frame` (`frame_block`), so that the reply is the stored block itself.
struct DisplayFrame {
    RgbaView image; // physical pixels, alpha 255, inside `block`
    std::shared_ptr<const ByteBlock> block;
    uint32_t display_id = 0;
    int32_t x = 0; // points
    int32_t y = 0;
    float scale = 1.0f; // image pixels per point
};

// Image width over display width as 32-bit floats, 1.0 for a display of width 0.
float frame_scale(uint32_t image_width, uint32_t display_width);

// The frame reply's header: width and height as little-endian 32-bit numbers. The RGBA pixels
// follow it.
constexpr size_t k_frame_header_size = 8;

// A writer of a frame reply of `width` × `height` pixels with its header filled in, or null when
// the size does not fit in memory's address range.
std::unique_ptr<ByteBlockWriter> new_frame_block(uint32_t width, uint32_t height,
                                                 const BlockMaker& make);
// Where the pixels of a frame block go.
std::span<uint8_t> frame_pixels(std::span<uint8_t> block);
// The frame reply of `image`, copied into a new block.
std::shared_ptr<const ByteBlock> frame_block(RgbaView image, const BlockMaker& make = heap_block);

// A frame over a sealed frame block.
DisplayFrame make_frame(const Display& display, std::shared_ptr<const ByteBlock> block);
// A frame holding a copy of `image`.
DisplayFrame make_frame(const Display& display, RgbaView image);

// One capture: a frame per listed display, in list order, never empty, and the monotonic time
// at which the capture started. Never modified once stored.
struct CaptureSession {
    std::vector<DisplayFrame> frames;
    MonoTime started;
};

} // namespace zorvi
