#pragma once

#include "base/result.h"
#include "base/rgba_image.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvi {

// 8-bit RGBA PNG, fast compression, adaptive row filters, only IHDR, IDAT and IEND.
// Fails with "PNG 编码失败" (the encoder's reason as the cause), also for an empty image.
Result<std::vector<uint8_t>> encode_png(RgbaView image);

// encode_png with another zlib level (0-9, or -1 for zlib's default); for comparing presets.
Result<std::vector<uint8_t>> encode_png_at_level(RgbaView image, int zlib_level);

// The most bytes an 8-bit RGBA PNG of `width` × `height` pixels takes from any ordinary
// encoder: each row filtered and stored uncompressed (pixels that do not compress, such as
// noise), with room for the encoder's chunks and metadata. 34,560,133 for 3840 × 2160.
size_t largest_rgba_png_bytes(uint32_t width, uint32_t height);

// Any PNG the decoder reads (16-bit, grey, palette, no alpha) as 8-bit straight RGBA.
// The error is the decoder's reason.
Result<RgbaImage> decode_png(std::span<const uint8_t> bytes);

} // namespace zorvi
