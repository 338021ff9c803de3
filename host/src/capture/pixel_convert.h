#pragma once

#include "base/byte_block.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvi {

// Conversion workers per display for a processor count as sysconf answers it: min(count, 8),
// or 4 when the count is unavailable (negative) or 0.
unsigned conversion_workers(long online_processors);
// The same for this machine's online processors.
unsigned conversion_workers();

// Consecutive rows of the destination that one worker converts.
struct Band {
    uint32_t first_row = 0;
    uint32_t rows = 0;
    bool operator==(const Band&) const = default;
};

// ceil(height / workers) rows per band from the top, the last band taking what remains: never
// more bands than workers, fewer when the image has fewer rows. None for an empty image.
std::vector<Band> conversion_bands(uint32_t height, unsigned workers);

// Converts the rows of one band: `dest` holds whole RGBA rows of `width` pixels, the first of
// them global row `first_row`; source row r starts at byte r × `stride` and holds blue, green,
// red and an ignored byte per pixel. Alpha becomes 255. The caller makes sure that every source
// row the band reads lies inside `src`.
void convert_rows(std::span<uint8_t> dest, std::span<const uint8_t> src, uint32_t width,
                  uint32_t first_row, size_t stride);

// Converts a whole image on one thread per band and returns when every band is done. `dest`
// holds width × height × 4 bytes; `src` at least (height − 1) × stride + width × 4 bytes.
void convert_image(std::span<uint8_t> dest, std::span<const uint8_t> src, uint32_t width,
                   uint32_t height, size_t stride, unsigned workers);

// Bytes a worker of convert_image_into converts before it writes them: small enough to stay in
// the processor's cache, large enough that the writes cost little.
inline constexpr size_t k_conversion_piece_bytes = 64 * 1024;

// The same conversion into `dest` from byte `offset` on, through the writer's `write`: each
// worker converts a few rows at a time (`piece_bytes`, at least one row) into a buffer of its
// own and writes them. Into fresh shared memory this is what makes a grab fast: the 8 MB of a
// 1920 x 1080 frame took 36 ms to fault in as the conversion wrote them, 4.5 ms written by the
// kernel. False when a write failed; the block's contents are then undefined.
bool convert_image_into(ByteBlockWriter& dest, size_t offset, std::span<const uint8_t> src,
                        uint32_t width, uint32_t height, size_t stride, unsigned workers,
                        size_t piece_bytes = k_conversion_piece_bytes);

} // namespace zorvi
