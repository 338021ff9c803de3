#include "output/png.h"

#include <csetjmp>
#include <cstring>
#include <new>
#include <png.h>
#include <string>
#include <zlib.h>

namespace zorvi {
namespace {

// Bodies come from pages; a header may claim any size. Beyond this many pixels (1 GiB of RGBA)
// the decoder refuses instead of trying to allocate.
constexpr uint64_t k_max_decoded_pixels = uint64_t{1} << 28;

// DEFLATE never expands data more than this many times (a run of 258-byte matches at one bit
// each), so the image data's compressed bytes bound the bytes they can decode to.
constexpr uint64_t k_max_inflate_ratio = 1032;

uint32_t read_be32(std::span<const uint8_t> b) {
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
}

// The data bytes of all IDAT chunks, walked by their length fields; the walk stops at the first
// chunk that does not fit, which the decoder then reports itself.
uint64_t idat_bytes(std::span<const uint8_t> png) {
    uint64_t total = 0;
    size_t at = 8;
    while (png.size() - at >= 12) {
        const uint32_t length = read_be32(png.subspan(at));
        if (png.size() - at - 12 < length) {
            break;
        }
        if (std::memcmp(png.data() + at + 4, "IDAT", 4) == 0) {
            total += length;
        }
        at += 12 + size_t{length};
    }
    return total;
}

struct ErrorBox {
    std::string message;
};

void on_png_error(png_structp png, png_const_charp msg) {
    auto* box = static_cast<ErrorBox*>(png_get_error_ptr(png));
    if (box != nullptr) {
        box->message = msg != nullptr ? msg : "libpng error";
    }
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// No C++ exception may unwind through libpng's C frames: a failed append becomes a libpng error.
void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bool appended = true;
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        appended = false;
    }
    if (!appended) {
        png_error(png, "out of memory");
    }
}

void flush_nothing(png_structp) {}

struct ReadCursor {
    std::span<const uint8_t> bytes;
    size_t offset = 0;
};

void read_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* cur = static_cast<ReadCursor*>(png_get_io_ptr(png));
    if (cur->bytes.size() - cur->offset < length) {
        png_error(png, "unexpected end of PNG data");
    }
    std::memcpy(data, cur->bytes.data() + cur->offset, length);
    cur->offset += length;
}

Error encode_failure(std::string cause) {
    return Error("PNG 编码失败", Error(std::move(cause)));
}

} // namespace

Result<std::vector<uint8_t>> encode_png(RgbaView image) {
    // The fast preset: speed before size.
    return encode_png_at_level(image, Z_BEST_SPEED);
}

Result<std::vector<uint8_t>> encode_png_at_level(RgbaView image, int zlib_level) {
    if (image.width == 0 || image.height == 0) {
        return encode_failure("empty image");
    }
    if (image.pixels.size() != uint64_t{image.width} * image.height * 4) {
        return encode_failure("pixel buffer does not match the image size");
    }
    ErrorBox box;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &box, on_png_error, on_png_warning);
    if (png == nullptr) {
        return encode_failure("cannot create the PNG encoder");
    }
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> out;
    // Built before setjmp so that a longjmp skips no construction.
    std::vector<png_bytep> rows(image.height);
    const size_t stride = size_t{image.width} * 4;
    for (uint32_t r = 0; r < image.height; ++r) {
        rows[r] = const_cast<png_bytep>(image.pixels.data() + r * stride);
    }
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return encode_failure(box.message.empty() ? "libpng error" : box.message);
    }
    png_set_write_fn(png, &out, append_bytes, flush_nothing);
    png_set_compression_level(png, zlib_level);
    // libpng tries each of the five filters on every row and keeps the cheapest.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Only IHDR is in `info`, so no ancillary chunk reaches the stream.
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

size_t largest_rgba_png_bytes(uint32_t width, uint32_t height) {
    // Stored deflate blocks add 5 bytes in 65,535 and IDAT chunks 12 in each (often 8 KiB);
    // one percent covers both with chunks down to about 1.2 KiB, and a mebibyte the colour
    // profile and text chunks an encoder may add.
    const size_t filtered = size_t{height} * (1 + size_t{width} * 4);
    return filtered + filtered / 100 + 1024 * 1024;
}

Result<RgbaImage> decode_png(std::span<const uint8_t> bytes) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        return Error("not a PNG image");
    }
    ErrorBox box;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &box, on_png_error, on_png_warning);
    if (png == nullptr) {
        return Error("cannot create the PNG decoder");
    }
    png_infop info = png_create_info_struct(png);
    ReadCursor cursor{bytes, 0};
    RgbaImage image;
    std::vector<png_bytep> rows;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Error(box.message.empty() ? "libpng error" : box.message);
    }
    png_set_read_fn(png, &cursor, read_bytes);
    png_read_info(png, info);
    {
        // A header may claim far more pixels than its data holds: refuse before allocating
        // what the data could never fill. The image's bytes without filter bytes are a lower
        // bound of what the data must inflate to, interlaced or not.
        const uint64_t bits = uint64_t{png_get_image_width(png, info)} *
                              png_get_channels(png, info) * png_get_bit_depth(png, info);
        const uint64_t least = uint64_t{png_get_image_height(png, info)} * ((bits + 7) / 8);
        if (least > idat_bytes(bytes) * k_max_inflate_ratio + 4096) {
            png_error(png, "PNG data too short for its size");
        }
    }
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    if (png_get_rowbytes(png, info) != size_t{width} * 4) {
        png_error(png, "unsupported PNG layout");
    }
    if (uint64_t{width} * height > k_max_decoded_pixels) {
        png_error(png, "image too large");
    }
    bool allocated = true;
    try {
        image.pixels.resize(size_t{width} * height * 4);
        rows.resize(height);
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    if (!allocated) {
        png_error(png, "out of memory");
    }
    image.width = width;
    image.height = height;
    for (uint32_t r = 0; r < height; ++r) {
        rows[r] = image.pixels.data() + size_t{r} * width * 4;
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

} // namespace zorvi
