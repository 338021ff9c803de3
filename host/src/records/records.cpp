/*
 * Builds frame blocks (an 8-byte header of little-endian width and height, then RGBA pixels)
 * through a caller's BlockMaker, and reads them back. make_frame takes the image's size from that
 * header and views the pixels inside the block it keeps, so the frame's image stays valid while
 * the frame holds the block.
 */
#include "records/records.h"

#include <algorithm>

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
    // A 1600-pixel image of an 800-point display gives 2.0 pixels per point; the zero-width guard
    // avoids a division by zero.
    return static_cast<float>(image_width) / static_cast<float>(display_width);
}

namespace {

uint32_t read_le32(std::span<const uint8_t> bytes) {
    // Lowest byte first: the bytes 0x20, 0x03, 0x00, 0x00 read as 0x320, that is 800.
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

void write_le32(std::span<uint8_t> bytes, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

} // namespace

std::unique_ptr<ByteBlockWriter> new_frame_block(uint32_t width, uint32_t height,
                                                 const BlockMaker& make) {
    size_t pixels = 0;
    size_t total = 0;
    // The pixel bytes are width × 4 × height plus the header; for 800 × 600 that is 1,920,000 + 8
    // = 1,920,008 bytes. If either step overflows size_t, no block is made and null is returned.
    if (__builtin_mul_overflow(size_t{width} * 4, size_t{height}, &pixels) ||
        __builtin_add_overflow(pixels, k_frame_header_size, &total)) {
        return nullptr;
    }
    auto writer = make(total);
    // The maker may return null; the header is then not written and the null goes back to the
    // caller.
    if (writer) {
        write_le32(writer->bytes(), width);
        write_le32(writer->bytes().subspan(4), height);
    }
    return writer;
}

std::span<uint8_t> frame_pixels(std::span<uint8_t> block) {
    return block.subspan(k_frame_header_size);
}

std::shared_ptr<const ByteBlock> frame_block(RgbaView image, const BlockMaker& make) {
    auto writer = new_frame_block(image.width, image.height, make);
    auto pixels = frame_pixels(writer->bytes());
    // Copies at most the smaller of the image's bytes and the block's pixel area, so a mismatched
    // view never writes past the block.
    std::copy_n(image.pixels.begin(), std::min(image.pixels.size(), pixels.size()), pixels.begin());
    return writer->seal();
}

DisplayFrame make_frame(const Display& display, std::shared_ptr<const ByteBlock> block) {
    DisplayFrame f;
    const auto bytes = block->bytes();
    // A block shorter than the header leaves the image empty (width 0), and the scale then comes
    // out 0, or 1.0 on a display of width 0.
    if (bytes.size() >= k_frame_header_size) {
        f.image.width = read_le32(bytes);
        f.image.height = read_le32(bytes.subspan(4));
        f.image.pixels = bytes.subspan(k_frame_header_size);
    }
    f.block = std::move(block);
    f.scale = frame_scale(f.image.width, display.width);
    f.display_id = display.id;
    f.x = display.x;
    f.y = display.y;
    return f;
}

DisplayFrame make_frame(const Display& display, RgbaView image) {
    return make_frame(display, frame_block(image));
}

} // namespace zorvi
