#include "output/png.h"

#include <csetjmp>
#include <cstring>
#include <png.h>
#include <string>
#include <zlib.h>

namespace zorvi {
namespace {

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

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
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

} // namespace

Result<std::vector<uint8_t>> encode_png(const RgbaImage& image) {
    if (image.width == 0 || image.height == 0) {
        return Error("PNG 编码失败", Error("empty image"));
    }
    if (image.pixels.size() != size_t{image.width} * image.height * 4) {
        return Error("PNG 编码失败", Error("pixel buffer does not match the image size"));
    }
    ErrorBox box;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &box, on_png_error, on_png_warning);
    if (png == nullptr) {
        return Error("PNG 编码失败", Error("cannot create the PNG encoder"));
    }
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> out;
    // Declared before setjmp so that longjmp does not skip their construction.
    std::vector<png_bytep> rows(image.height);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Error("PNG 编码失败", Error(box.message.empty() ? "libpng error" : box.message));
    }
    png_set_write_fn(png, &out, append_bytes, flush_nothing);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t stride = size_t{image.width} * 4;
    for (uint32_t r = 0; r < image.height; ++r) {
        rows[r] = const_cast<png_bytep>(image.pixels.data() + r * stride);
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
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
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    if (png_get_rowbytes(png, info) != size_t{image.width} * 4) {
        png_error(png, "unsupported PNG layout");
    }
    image.pixels.resize(size_t{image.width} * image.height * 4);
    rows.resize(image.height);
    for (uint32_t r = 0; r < image.height; ++r) {
        rows[r] = image.pixels.data() + size_t{r} * image.width * 4;
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

} // namespace zorvi
