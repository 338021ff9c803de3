/*
 * Checks the PNG encoder and decoder. encode_png writes 8-bit RGBA with alpha kept, writes only
 * IHDR, IDAT and IEND, uses zlib's fastest level, and refuses images with no pixels or a short
 * buffer. decode_png turns other layouts into 8-bit straight RGBA and refuses bytes it cannot use.
 * Small helpers read chunks by their length fields and build files by hand, with zlib computing
 * CRCs and compressed data, so the tests can inspect headers and make files that claim more pixels
 * than their data can fill.
 */
#include "output/png.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <zlib.h>

namespace zorvi {
namespace {

// Reads the four bytes starting at `at` as a big-endian number, the byte order PNG uses for
// lengths and sizes. `at + 3` must lie inside b.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 |
           uint32_t{b[at + 3]};
}

struct Chunk {
    std::string type;
    // Offset of the chunk's data, eight bytes past the chunk's start (its length and type).
    size_t data_at = 0;
    uint32_t length = 0;
};

// The chunks after the signature, read by their length fields.
std::vector<Chunk> chunks_of(const std::vector<uint8_t>& png) {
    std::vector<Chunk> out;
    // Starts after the eight-byte signature.
    size_t at = 8;
    // Each chunk takes 12 bytes besides its data (length, type, CRC), so a tail shorter than that
    // ends the walk. data_at is not checked against the end of the file.
    while (at + 12 <= png.size()) {
        Chunk c;
        c.length = be32(png, at);
        c.type.assign(png.begin() + static_cast<long>(at) + 4,
                      png.begin() + static_cast<long>(at) + 8);
        c.data_at = at + 8;
        out.push_back(c);
        // Steps over the data and the CRC by the declared length, so one wrong length misaligns
        // every later chunk.
        at += 12 + c.length;
    }
    return out;
}

// The distinct chunk types in order, runs of IDAT folded into one.
std::vector<std::string> chunk_kinds(const std::vector<uint8_t>& png) {
    std::vector<std::string> kinds;
    for (const auto& c : chunks_of(png)) {
        if (kinds.empty() || kinds.back() != c.type) {
            kinds.push_back(c.type);
        }
    }
    return kinds;
}

TEST(EncodePng, OnePixelRoundTripsWithColourType6AndDepth8) {
    RgbaImage one{1, 1, {10, 20, 30, 40}};
    auto png = encode_png(one);
    ASSERT_TRUE(png.ok()) << png.error().long_text();
    const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 33 bytes is the signature plus one complete IHDR chunk: 8 + 4 + 4 + 13 + 4.
    ASSERT_GT(png->size(), 33u);
    EXPECT_EQ(std::vector<uint8_t>(png->begin(), png->begin() + 8), signature);
    // IHDR: width, height, depth 8, colour 6, compression 0, filter method 0, not interlaced.
    EXPECT_EQ(std::string(png->begin() + 12, png->begin() + 16), "IHDR");
    // Width sits at 16 and height at 20, each four big-endian bytes after the IHDR type.
    EXPECT_EQ(be32(*png, 16), 1u);
    EXPECT_EQ(be32(*png, 20), 1u);
    EXPECT_EQ(std::vector<uint8_t>(png->begin() + 24, png->begin() + 29),
              (std::vector<uint8_t>{8, 6, 0, 0, 0}));
    auto back = decode_png(*png);
    ASSERT_TRUE(back.ok()) << back.error().long_text();
    EXPECT_EQ(*back, one);
}

TEST(EncodePng, OpaqueImageKeepsAlphaAndWritesOnlyIhdrIdatIend) {
    RgbaImage opaque{3, 2, {}};
    for (int i = 0; i < 6; ++i) {
        // Every alpha value is 255, yet colour type 6 is expected, so alpha is written even for an
        // opaque image.
        opaque.pixels.insert(opaque.pixels.end(), {static_cast<uint8_t>(i * 40), 200, 7, 255});
    }
    auto png = encode_png(opaque);
    ASSERT_TRUE(png.ok());
    EXPECT_EQ(chunk_kinds(*png), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // Byte 25 is IHDR's colour type: 8 bytes of signature, 8 of chunk head, then depth at 24.
    EXPECT_EQ((*png)[25], 6) << "colour type";
    // IEND, the last chunk, carries no data.
    EXPECT_EQ(chunks_of(*png).back().length, 0u);
    auto back = decode_png(*png);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, opaque);
}

TEST(EncodePng, UsesTheFastestCompressionLevel) {
    // The top two bits of a zlib stream's second byte carry the level class: 0 for the fastest
    // levels, 2 for the library default (level 6).
    RgbaImage image{16, 16, std::vector<uint8_t>(16 * 16 * 4, 0x55)};
    auto png = encode_png(image);
    ASSERT_TRUE(png.ok());
    // Takes IDAT to come right after IHDR, the order the previous test checks.
    auto idat = chunks_of(*png)[1];
    ASSERT_EQ(idat.type, "IDAT");
    // The low nibble of the zlib header's first byte is the method, and 8 means deflate.
    EXPECT_EQ((*png)[idat.data_at] & 0x0F, 8) << "deflate";
    EXPECT_EQ((*png)[idat.data_at + 1] >> 6, 0) << "level class";
}

TEST(EncodePng, RefusesImagesItCannotWrite) {
    struct Row {
        const char* name;
        RgbaImage image;
    };
    const Row rows[] = {
        {"zero width", {0, 4, {}}},
        {"zero height", {4, 0, {}}},
        {"short buffer", {2, 2, std::vector<uint8_t>(15, 0)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto png = encode_png(row.image);
        ASSERT_FALSE(png.ok());
        EXPECT_EQ(png.error().short_text(), "PNG 编码失败");
        // Besides its short text, the error carries an underlying cause.
        EXPECT_NE(png.error().cause(), nullptr);
    }
}

TEST(DecodePng, OtherLayoutsBecomeEightBitStraightRgba) {
    struct Row {
        const char* name;
        std::vector<uint8_t> png;
        RgbaImage want;
    };
    // Each table is a complete file. Each row's want is the expected 8-bit RGBA, with alpha 255
    // where the source has no alpha.
    const Row rows[] = {
        {"16-bit truecolour without alpha, 2 x 1",
         {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49,
          0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x10, 0x02,
          0x00, 0x00, 0x00, 0x2b, 0xd0, 0x34, 0x9e, 0x00, 0x00, 0x00, 0x15, 0x49, 0x44,
          0x41, 0x54, 0x78, 0x9c, 0x63, 0x10, 0x32, 0x09, 0xab, 0x98, 0xb5, 0xe7, 0xff,
          0x7f, 0x06, 0x86, 0x86, 0x06, 0x00, 0x21, 0x1e, 0x05, 0x69, 0x7f, 0x73, 0xf0,
          0x0f, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82},
         {2, 1, {0x12, 0x56, 0x9a, 0xff, 0xff, 0x00, 0x80, 0xff}}},
        {"8-bit grey, 2 x 1",
         {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
          0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00,
          0x00, 0xd1, 0x49, 0x20, 0x56, 0x00, 0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78,
          0x9c, 0x63, 0x60, 0xa8, 0x07, 0x00, 0x00, 0x82, 0x00, 0x80, 0x20, 0x12, 0x19, 0x36,
          0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82},
         {2, 1, {0x00, 0x00, 0x00, 0xff, 0x7f, 0x7f, 0x7f, 0xff}}},
        {"16-bit grey with alpha, 1 x 1",
         {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
          0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x10, 0x04, 0x00, 0x00,
          0x00, 0xe5, 0x8c, 0xd0, 0x41, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
          0x9c, 0x63, 0x38, 0xf1, 0xdf, 0x81, 0x01, 0x00, 0x06, 0xa2, 0x02, 0x08, 0x01, 0x30,
          0xa1, 0x93, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82},
         {1, 1, {0xc8, 0xc8, 0xc8, 0x40}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto image = decode_png(row.png);
        ASSERT_TRUE(image.ok()) << image.error().long_text();
        EXPECT_EQ(*image, row.want);
    }
}

TEST(DecodePng, RejectsBytesThatAreNoUsablePng) {
    RgbaImage image{4, 4, std::vector<uint8_t>(64, 9)};
    auto good = encode_png(image);
    ASSERT_TRUE(good.ok());
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Row rows[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"signature only", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}},
        {"truncated", std::vector<uint8_t>(good->begin(), good->begin() + 40)},
        // A valid header claiming 100000 x 100000 pixels: refused before any allocation.
        {"absurd size",
         {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
          0x44, 0x52, 0x00, 0x01, 0x86, 0xa0, 0x00, 0x01, 0x86, 0xa0, 0x08, 0x06, 0x00, 0x00,
          0x00, 0xa8, 0x52, 0x0b, 0xc8, 0x00, 0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78,
          0x9c, 0x63, 0x60, 0x00, 0x02, 0x00, 0x00, 0x05, 0x00, 0x01, 0x7a, 0x5e, 0xab, 0x3f,
          0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto decoded = decode_png(row.bytes);
        EXPECT_FALSE(decoded.ok());
    }
}

void append_chunk(std::vector<uint8_t>& png, const char* type, std::vector<uint8_t> data) {
    const auto length = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        png.push_back(static_cast<uint8_t>(length >> shift));
    }
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    const auto crc = static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size())));
    for (int shift = 24; shift >= 0; shift -= 8) {
        png.push_back(static_cast<uint8_t>(crc >> shift));
    }
}

// A well-formed 8-bit RGBA PNG whose header claims `width` x `height` and whose one IDAT chunk
// holds the zlib stream of `raw`.
std::vector<uint8_t> png_claiming(uint32_t width, uint32_t height, std::vector<uint8_t> raw) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    for (uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            ihdr.push_back(static_cast<uint8_t>(v >> shift));
        }
    }
    // Depth 8, colour type 6, then compression, filter and interlace methods all 0.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    append_chunk(png, "IHDR", ihdr);
    // compressBound gives the most output compress can produce, so the buffer is trimmed to the
    // real size afterwards.
    std::vector<uint8_t> packed(compressBound(static_cast<uLong>(raw.size())));
    uLongf packed_size = static_cast<uLongf>(packed.size());
    // raw is compressed as it is, so any filter bytes the rows need must already be in it.
    EXPECT_EQ(compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size())),
              Z_OK);
    packed.resize(packed_size);
    append_chunk(png, "IDAT", packed);
    append_chunk(png, "IEND", {});
    return png;
}

TEST(DecodePng, AllocatesOnlyWhatTheCompressedDataCanFill) {
    // 16384 x 16384 is within the pixel limit, but a few dozen bytes of data cannot fill the
    // gibibyte it claims: refused before that is allocated.
    auto tiny = png_claiming(16384, 16384, std::vector<uint8_t>(64, 0));
    EXPECT_LT(tiny.size(), 80u);
    auto refused = decode_png(tiny);
    ASSERT_FALSE(refused.ok());
    // The decoder refuses the file with this message instead of allocating what the header claims.
    EXPECT_EQ(refused.error().short_text(), "PNG data too short for its size");

    // Data compressed as far as zlib goes still decodes: the bound is the format's, not a guess.
    RgbaImage black{2048, 2048, std::vector<uint8_t>(size_t{2048} * 2048 * 4, 0)};
    // Level 9 is zlib's strongest, so a cap on the decoded size per compressed byte must allow at
    // least this ratio.
    auto dense = encode_png_at_level(black, 9);
    ASSERT_TRUE(dense.ok());
    auto back = decode_png(*dense);
    ASSERT_TRUE(back.ok()) << back.error().long_text();
    EXPECT_EQ(back->width, 2048u);
    EXPECT_EQ(back->pixels, black.pixels);
}

TEST(DecodePng, SurvivesEveryTruncationAndSingleByteCorruption) {
    // Bodies come from pages: whatever the bytes, the decoder answers instead of crashing.
    RgbaImage image{5, 3, {}};
    for (int i = 0; i < 15; ++i) {
        image.pixels.insert(image.pixels.end(), {static_cast<uint8_t>(i * 17), 3, 250, 77});
    }
    auto png = encode_png(image);
    ASSERT_TRUE(png.ok());
    // Every strict prefix, from empty to one byte short, must fail to decode.
    for (size_t len = 0; len < png->size(); ++len) {
        auto cut = decode_png(std::span<const uint8_t>(png->data(), len));
        EXPECT_FALSE(cut.ok()) << "truncated to " << len;
    }
    for (size_t at = 0; at < png->size(); ++at) {
        // Each byte is set to both extremes. When one of them equals the original byte, the file
        // is unchanged and decodes normally.
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}}) {
            std::vector<uint8_t> bad = *png;
            bad[at] = value;
            auto result = decode_png(bad);
            // A corrupted file that still decodes must give a buffer matching its reported size,
            // so callers can index it by width and height.
            if (result.ok()) {
                EXPECT_EQ(result->pixels.size(), size_t{result->width} * result->height * 4);
            }
        }
    }
}

} // namespace
} // namespace zorvi
