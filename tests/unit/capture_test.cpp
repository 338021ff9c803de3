/*
 * Tests the capture path from display listing to stored frames. This covers rounding display
 * bounds, choosing which displays to list, splitting pixel conversion into row bands across
 * workers, and converting padded source rows into opaque pixels with the first and third bytes
 * swapped. It also covers cropping and grabbing a single display. The later tests run
 * start_capture over a fake screen and shell through the shared fixture. They check the log lines
 * it writes, the session it stores, the overlay windows and frame events it sends, and how it
 * handles a missing screen-recording permission, open file panels and each failure.
 */
#include "app/modal_panels.h"
#include "capture/crop.h"
#include "capture/displays.h"
#include "capture/pixel_convert.h"
#include "capture/start_capture.h"
#include "capture_fixture.h"
#include "fakes/fake_panels.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace zorvi {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Values round half away from zero: 2.5 gives 3, and -2.5 gives -3. 0.49999999999999994 stays 0,
// because adding one half to it rounds to 1.0 in double arithmetic. Positions saturate to the
// int32 range and sizes to 0..UINT32_MAX; NaN gives 0 for both.
TEST(DisplayRounding, HalfAwayFromZeroThenSaturated) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        double value;
        int32_t position;
        uint32_t size;
    };
    const Row rows[] = {
        {"half up", 2.5, 3, 3},
        {"negative half away", -2.5, -3, 0},
        {"just below half", 2.4999, 2, 2},
        {"largest double below one half", 0.49999999999999994, 0, 0},
        {"one half", 0.5, 1, 1},
        {"left display edge", -1512.5, -1513, 0},
        {"retina width", 1439.5, 1440, 1440},
        {"negative size", -1.0, -1, 0},
        {"not a number", nan, 0, 0},
        {"beyond signed range", 3e9, 2147483647, 3000000000u},
        {"below signed range", -3e9, -2147483647 - 1, 0},
        {"beyond unsigned range", 5e9, 2147483647, 4294967295u},
        {"infinity", inf, 2147483647, 4294967295u},
        {"negative infinity", -inf, -2147483647 - 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(round_position(row.value), row.position);
        EXPECT_EQ(round_size(row.value), row.size);
    }
}

TEST(DisplayRounding, AppliesToAllFourBounds) {
    // The bounds are x, y, width and height; -25.4 rounds to -25 and 899.5 to 900.
    EXPECT_EQ(make_display(9, {-1512.5, -25.4, 1439.5, 899.5}),
              (Display{9, -1513, -25, 1440, 900}));
}

// Device bounds are divided by the scale, so 1920 at 1.5 gives 1280. A scale that is zero,
// negative, NaN or infinite leaves the bounds as they are, as if it were 1.
TEST(DisplayRounding, DevicePixelsBecomePointsByTheWindowScale) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        double scale;
        ScreenBounds expected;
    };
    // A 1920 x 1080 monitor right of another one of that size.
    const Row rows[] = {
        {1.0, {1920, 0, 1920, 1080}}, {2.0, {960, 0, 960, 540}},    {1.5, {1280, 0, 1280, 720}},
        {3.0, {640, 0, 640, 360}},    {0.0, {1920, 0, 1920, 1080}}, {-2.0, {1920, 0, 1920, 1080}},
        {nan, {1920, 0, 1920, 1080}}, {inf, {1920, 0, 1920, 1080}},
    };
    for (const auto& row : rows) {
        const ScreenBounds b = bounds_in_points(1920, 0, 1920, 1080, row.scale);
        EXPECT_EQ(make_display(1, b), make_display(1, row.expected)) << "scale " << row.scale;
    }
    // An odd device size keeps its half point, which the rounding then carries away from zero.
    EXPECT_EQ(make_display(1, bounds_in_points(-1365, 0, 1365, 767, 2.0)),
              (Display{1, -683, 0, 683, 384}));
}

// The active list comes first. If it is empty, the online list is queried; if that fails or is
// empty too, the main display is used alone, and with main id 0 the result is an error. A failing
// active query, whatever its code, is an error, and the online list is never queried.
TEST(ListDisplays, FallsBackFromActiveToOnlineToMainDisplay) {
    struct Row {
        const char* name;
        uint32_t main;
        // Each list is a query code and its ids; a non-zero code marks the query as failed,
        // whatever ids come with it.
        DisplayIdList active;
        DisplayIdList online;
        std::vector<uint32_t> ids; // empty: the error below
        const char* error;
        int online_queries;
    };
    const Row rows[] = {
        {"active displays", 1, {0, {1, 2}}, {0, {3}}, {1, 2}, "", 0},
        {"no active, two online", 1, {0, {}}, {0, {4, 5}}, {4, 5}, "", 1},
        {"online query fails", 7, {0, {}}, {-2, {4}}, {7}, "", 1},
        {"both empty, main display", 7, {0, {}}, {0, {}}, {7}, "", 1},
        {"both empty, no main display", 0, {0, {}}, {0, {}}, {}, "没有找到显示器", 1},
        {"active query fails", 1, {-3, {1}}, {0, {2}}, {}, "CGGetActiveDisplayList 失败：-3", 0},
        {"active query fails, positive code",
         1,
         {1001, {}},
         {0, {2}},
         {},
         "CGGetActiveDisplayList 失败：1001",
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeScreen screen;
        screen.main_id = row.main;
        screen.active = row.active;
        screen.online = row.online;
        auto listed = list_displays(screen);
        // online_queries shows that the online list is queried only when the active query
        // succeeded empty.
        EXPECT_EQ(screen.online_queries, row.online_queries);
        if (row.ids.empty()) {
            ASSERT_FALSE(listed);
            EXPECT_EQ(listed.error().short_text(), row.error);
            continue;
        }
        ASSERT_TRUE(listed);
        std::vector<uint32_t> ids;
        for (const auto& d : *listed) {
            ids.push_back(d.id);
        }
        EXPECT_EQ(ids, row.ids);
    }
}

// The given order is kept (2 before 1) rather than sorted by id, and each display's bounds are
// rounded.
TEST(ListDisplays, RoundsEachDisplaysBoundsInListOrder) {
    FakeScreen screen;
    screen.active = {0, {2, 1}};
    screen.bounds[1] = {0, 0, 1512, 982};
    screen.bounds[2] = {-1512.5, -100.5, 1439.5, 900};
    auto listed = list_displays(screen);
    ASSERT_TRUE(listed);
    EXPECT_THAT(*listed,
                ElementsAre(Display{2, -1513, -101, 1440, 900}, Display{1, 0, 0, 1512, 982}));
}

// Of twenty active ids, only 1 to 16 are kept; later ids are dropped.
TEST(ListDisplays, KeepsAtMostSixteenDisplays) {
    FakeScreen screen;
    for (uint32_t id = 1; id <= 20; ++id) {
        screen.active.ids.push_back(id);
    }
    auto listed = list_displays(screen);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 16u);
    EXPECT_EQ(listed->back().id, 16u);
}

// A positive processor count is capped at 8; zero, or -1 for a failed query, falls back to 4.
TEST(ConversionWorkers, AtMostEightAndFourWhenTheCountIsUnavailable) {
    EXPECT_EQ(conversion_workers(16), 8u);
    EXPECT_EQ(conversion_workers(8), 8u);
    EXPECT_EQ(conversion_workers(3), 3u);
    EXPECT_EQ(conversion_workers(0), 4u);
    EXPECT_EQ(conversion_workers(-1), 4u);
}

// Rows per band is ceil(height / workers): 982 over 8 gives 123, so seven bands of 123 and a last
// band of 982 - 861 = 121. With 9 rows, ceil(9/8) = 2 yields only five bands, because no empty
// band is made. A failed query means 4 workers: 246 rows each, and 244 in the last band.
TEST(ConversionBands, CeilRowsPerBandLastTakesTheRest) {
    struct Row {
        const char* name;
        uint32_t height;
        long processors;
        std::vector<Band> bands;
    };
    const Row rows[] = {
        {"982 rows on 8 processors",
         982,
         8,
         {{0, 123},
          {123, 123},
          {246, 123},
          {369, 123},
          {492, 123},
          {615, 123},
          {738, 123},
          {861, 121}}},
        {"9 rows on 8 processors: five bands", 9, 8, {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 1}}},
        {"1 row on 4 processors", 1, 4, {{0, 1}}},
        {"1 row on 8 processors", 1, 8, {{0, 1}}},
        {"processor query fails", 982, -1, {{0, 246}, {246, 246}, {492, 246}, {738, 244}}},
        {"no rows", 0, 8, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(conversion_bands(row.height, conversion_workers(row.processors)), row.bands);
    }
}

// The arguments are destination, source, width, first source row and source stride. Each pixel's
// bytes 0 and 2 are swapped, alpha becomes 0xFF, and the 4 padding bytes after each 8 pixel bytes
// are skipped.
TEST(ConvertRows, SkipsRowPaddingAndSetsAlpha) {
    // Two rows of two pixels, each row padded to 12 bytes with 0xEE; alpha bytes 0x00 and 0x7F.
    const std::vector<uint8_t> src = {
        0x01, 0x02, 0x03, 0x00, 0x11, 0x12, 0x13, 0x7F, 0xEE, 0xEE, 0xEE, 0xEE, //
        0x21, 0x22, 0x23, 0x00, 0x31, 0x32, 0x33, 0x7F, 0xEE, 0xEE, 0xEE, 0xEE, //
    };
    std::vector<uint8_t> dest(16, 0);
    convert_rows(dest, src, 2, 0, 12);
    EXPECT_EQ(dest, (std::vector<uint8_t>{0x03, 0x02, 0x01, 0xFF, 0x13, 0x12, 0x11, 0xFF, //
                                          0x23, 0x22, 0x21, 0xFF, 0x33, 0x32, 0x31, 0xFF}));
}

// With first row 1 and stride 8, reading starts at source byte 8; dest holds two pixels, so rows 1
// and 2 are converted. The unpadded last row is read for only its 4 pixel bytes.
TEST(ConvertRows, BandStartsAtItsOwnSourceRow) {
    const std::vector<uint8_t> src = {
        0x01, 0x02, 0x03, 0x00, 0xEE, 0xEE, 0xEE, 0xEE, //
        0x21, 0x22, 0x23, 0x00, 0xEE, 0xEE, 0xEE, 0xEE, //
        0x41, 0x42, 0x43, 0x00,
    };
    std::vector<uint8_t> dest(8, 0);
    convert_rows(dest, src, 1, 1, 8);
    EXPECT_EQ(dest, (std::vector<uint8_t>{0x23, 0x22, 0x21, 0xFF, 0x43, 0x42, 0x41, 0xFF}));
}

// The arguments are width 1, height 5, stride 4 and 4 workers; ceil(5/4) = 2 gives bands of 2, 2
// and 1 rows.
TEST(ConvertImage, EveryBandLandsInItsRows) {
    // Five rows of one pixel over four workers: bands of two, two and one rows.
    const std::vector<uint8_t> src = {
        0x00, 0x10, 0x20, 0x00, 0x01, 0x11, 0x21, 0x00, 0x02, 0x12,
        0x22, 0x00, 0x03, 0x13, 0x23, 0x00, 0x04, 0x14, 0x24, 0x00,
    };
    std::vector<uint8_t> dest(20, 0);
    convert_image(dest, src, 1, 5, 4, 4);
    EXPECT_EQ(dest,
              (std::vector<uint8_t>{0x20, 0x10, 0x00, 0xFF, 0x21, 0x11, 0x01, 0xFF, 0x22, 0x12,
                                    0x02, 0xFF, 0x23, 0x13, 0x03, 0xFF, 0x24, 0x14, 0x04, 0xFF}));
}

// A writer that fails its writes once `budget` of them have been taken.
class FailingWriter final : public ByteBlockWriter {
public:
    // A 28-byte block fits the 8-byte header plus five 4-byte rows.
    explicit FailingWriter(int budget) : m_inner(heap_block(28)), m_budget(budget) {}
    std::span<uint8_t> bytes() override { return m_inner->bytes(); }
    bool write(size_t offset, std::span<const uint8_t> data) override {
        // Each write takes one unit from the budget, even when the inner write then fails; the
        // budget is atomic, so writes from several threads each take their own unit.
        return m_budget-- > 0 && m_inner->write(offset, data);
    }
    std::shared_ptr<const ByteBlock> seal() override { return m_inner->seal(); }

private:
    std::unique_ptr<ByteBlockWriter> m_inner;
    std::atomic<int> m_budget;
};

// The 8-byte offset leaves the header zero, and each converted row lands at 8 + row × 4, whatever
// the piece size.
TEST(ConvertImageInto, PiecesOfEveryBandLandAfterTheOffset) {
    // Five rows of one pixel, padded to 8 bytes, over four workers (bands of 2, 2 and 1 rows),
    // written after an 8-byte header in pieces of one row, of two, and larger than any band.
    const std::vector<uint8_t> src = {
        0x00, 0x10, 0x20, 0x00, 0xEE, 0xEE, 0xEE, 0xEE, 0x01, 0x11, 0x21, 0x00,
        0xEE, 0xEE, 0xEE, 0xEE, 0x02, 0x12, 0x22, 0x00, 0xEE, 0xEE, 0xEE, 0xEE,
        0x03, 0x13, 0x23, 0x00, 0xEE, 0xEE, 0xEE, 0xEE, 0x04, 0x14, 0x24, 0x00,
    };
    const std::vector<uint8_t> expected = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x10, 0x00, 0xFF, 0x21, 0x11,
        0x01, 0xFF, 0x22, 0x12, 0x02, 0xFF, 0x23, 0x13, 0x03, 0xFF, 0x24, 0x14, 0x04, 0xFF,
    };
    for (size_t piece : {size_t{1}, size_t{8}, size_t{1024}}) {
        SCOPED_TRACE(piece);
        auto writer = heap_block(28);
        // The arguments after the source are width 1, height 5, stride 8, 4 workers and the piece
        // size.
        ASSERT_TRUE(convert_image_into(*writer, 8, src, 1, 5, 8, 4, piece));
        const auto block = writer->seal();
        EXPECT_EQ(std::vector<uint8_t>(block->bytes().begin(), block->bytes().end()), expected);
    }
}

TEST(ConvertImageInto, AFailedWriteIsReported) {
    const std::vector<uint8_t> src(20, 0x40);
    FailingWriter writer(2);
    // A budget of two writes runs out before all the rows land, so the call reports false.
    EXPECT_FALSE(convert_image_into(writer, 8, src, 1, 5, 4, 4, 4));
    auto heap = heap_block(20);
    // An 8-byte header plus five 4-byte rows needs 28 bytes, more than the 20-byte block holds.
    EXPECT_FALSE(convert_image_into(*heap, 8, src, 1, 5, 4, 1)) << "rows past the block's end";
}

// A 100 × 50 image whose pixel (x, y) holds R = x, G = y.
RgbaImage position_image() {
    // Red holds x and green holds y, so any cropped pixel shows where it came from; blue 7 is a
    // fixed marker.
    RgbaImage image{100, 50, std::vector<uint8_t>(100 * 50 * 4)};
    for (uint32_t y = 0; y < 50; ++y) {
        for (uint32_t x = 0; x < 100; ++x) {
            uint8_t* p = &image.pixels[(y * 100 + x) * 4];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 7;
            p[3] = 255;
        }
    }
    return image;
}

// An origin outside the image is clamped to the last pixel (99, 49). Width and height are clamped
// to what remains past the origin, with at least 1 each. So x 90 with width 50 gives 10, and sizes
// of UINT32_MAX give 95 × 45 without overflowing.
TEST(CropImage, ClampsIntoTheSourceAndKeepsAtLeastOnePixel) {
    const RgbaImage source = position_image();
    struct Row {
        const char* name;
        uint32_t x, y, w, h;
        uint32_t out_w, out_h;
        uint8_t first_x, first_y, last_x, last_y;
    };
    const Row rows[] = {
        {"outside: last pixel", 200, 200, 10, 10, 1, 1, 99, 49, 99, 49},
        {"empty rectangle at origin", 0, 0, 0, 0, 1, 1, 0, 0, 0, 0},
        {"wider than what remains", 90, 0, 50, 50, 10, 50, 90, 0, 99, 49},
        {"inside", 10, 20, 3, 4, 3, 4, 10, 20, 12, 23},
        {"whole image", 0, 0, 100, 50, 100, 50, 0, 0, 99, 49},
        {"huge size", 5, 5, 4294967295u, 4294967295u, 95, 45, 5, 5, 99, 49},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const RgbaImage crop = crop_image(source, row.x, row.y, row.w, row.h);
        ASSERT_EQ(crop.width, row.out_w);
        ASSERT_EQ(crop.height, row.out_h);
        ASSERT_EQ(crop.pixels.size(), size_t{row.out_w} * row.out_h * 4);
        EXPECT_EQ(crop.pixels[0], row.first_x);
        EXPECT_EQ(crop.pixels[1], row.first_y);
        const size_t last = crop.pixels.size() - 4;
        EXPECT_EQ(crop.pixels[last], row.last_x);
        EXPECT_EQ(crop.pixels[last + 1], row.last_y);
        EXPECT_EQ(crop.pixels[last + 2], 7);
    }
}

// An empty source yields 0 × 0, the one case where the one-pixel minimum does not apply.
TEST(CropImage, EmptySourceGivesEmptyCrop) {
    const RgbaImage empty{0, 0, {}};
    const RgbaImage crop = crop_image(empty, 3, 3, 5, 5);
    EXPECT_EQ(crop.width, 0u);
    EXPECT_EQ(crop.height, 0u);
    EXPECT_TRUE(crop.pixels.empty());
}

// The frame keeps the display's id and origin, and its scale is image width over display width: 4
// / 2 = 2. Every pixel comes out as 0x30 0x20 0x10 0xFF, with the source alpha 0x40 dropped.
TEST(GrabDisplay, BuildsTheFrameWithScaleAndOpaquePixels) {
    FakeScreen screen;
    FakeScreen::Image image = FakeScreen::solid_image(4, 2, 0x10, 0x20, 0x30);
    image.bytes[3] = 0x40; // a source alpha that must not survive
    screen.images[5] = image;
    auto frame = grab_display(screen, Display{5, -20, 30, 2, 1}, 2);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->display_id, 5u);
    EXPECT_EQ(frame->x, -20);
    EXPECT_EQ(frame->y, 30);
    EXPECT_EQ(frame->scale, 2.0f);
    EXPECT_EQ(frame->image.width, 4u);
    EXPECT_EQ(frame->image.height, 2u);
    std::vector<uint8_t> expected;
    for (int i = 0; i < 8; ++i) {
        expected.insert(expected.end(), {0x30, 0x20, 0x10, 0xFF});
    }
    EXPECT_THAT(frame->image.pixels, ElementsAreArray(expected));
}

// With a display width of zero, the scale is 1 rather than a division by zero.
TEST(GrabDisplay, ZeroDisplayWidthGivesScaleOne) {
    FakeScreen screen;
    screen.images[5] = FakeScreen::solid_image(4, 2, 0, 0, 0);
    auto frame = grab_display(screen, Display{5, 0, 0, 0, 0}, 2);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->scale, 1.0f);
}

// The last row holds only its 4 pixel bytes rather than a full 8-byte stride, and it is still
// accepted.
TEST(GrabDisplay, LastRowMayEndWithItsPixels) {
    FakeScreen screen;
    FakeScreen::Image image;
    image.width = 1;
    image.height = 2;
    image.stride = 8;
    image.bytes = {0x01, 0x02, 0x03, 0x00, 0xEE, 0xEE, 0xEE, 0xEE, 0x04, 0x05, 0x06, 0x00};
    screen.images[1] = image;
    auto frame = grab_display(screen, Display{1, 0, 0, 1, 2}, 4);
    ASSERT_TRUE(frame);
    EXPECT_THAT(frame->image.pixels, ElementsAre(0x03, 0x02, 0x01, 0xFF, 0x06, 0x05, 0x04, 0xFF));
}

// The buffer must hold (height - 1) × stride + width × 4 bytes. For 10 × 3 at stride 48 that is 2
// × 48 + 40 = 136, so 135 is refused. A stride of 36 is below the 40 pixel bytes of a row, and a
// stride of SIZE_MAX / 2 over two rows exceeds size_t; both are refused.
TEST(GrabDisplay, RefusesImagesItCannotConvertSafely) {
    auto padded = [](uint32_t w, uint32_t h, size_t stride, size_t length) {
        FakeScreen::Image image;
        image.width = w;
        image.height = h;
        image.stride = stride;
        image.bytes.assign(length, 0);
        return image;
    };
    struct Row {
        const char* name;
        // Each row gives either an image the screen returns or a failure it reports for the grab.
        std::variant<FakeScreen::Image, GrabFailure> grabbed;
        const char* error;
    };
    const Row rows[] = {
        {"no image", GrabFailure::NoImage, "CGDisplayCreateImage 返回空，可能没有屏幕录制权限"},
        {"no pixels", GrabFailure::NoPixels, "读取像素失败"},
        {"zero width", padded(0, 10, 0, 0), "读取像素失败"},
        {"zero height", padded(10, 0, 40, 0), "读取像素失败"},
        {"buffer one byte short", padded(10, 3, 48, 2 * 48 + 39), "像素尺寸不符"},
        {"buffer empty", padded(10, 3, 40, 0), "像素尺寸不符"},
        {"rows shorter than their pixels", padded(10, 3, 36, 200), "像素尺寸不符"},
        {"stride overflows", padded(10, 3, SIZE_MAX / 2, 100), "像素尺寸不符"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeScreen screen;
        screen.images[3] = row.grabbed;
        auto frame = grab_display(screen, Display{3, 0, 0, 10, 3}, 4);
        ASSERT_FALSE(frame);
        EXPECT_EQ(frame.error().short_text(), row.error);
    }
}

// Main display 1 is 4 × 2 points at scale 2, and display 2 is 3 × 2 at x 4.
class StartCapture : public CaptureFixture {
protected:
    StartCapture() {
        screen.main_id = 1;
        screen.add_display(1, 0, 0, 4, 2, 2.0);
        screen.add_display(2, 4, 0, 3, 2);
    }
    bool has_session() {
        // True while a capture session is stored in the app state.
        return app.state.session.with([](auto& s) { return s.has_value(); });
    }
};

// Each overlay window is named overlay-<id> and gets the frame event with its display id as
// payload. Frame 1 is 8 × 4 device pixels from 4 × 2 points at scale 2; no access request is made
// when access is granted.
TEST_F(StartCapture, StoresEveryFrameAndTellsEachOverlay) {
    start_capture(app);
    EXPECT_THAT(lines(),
                ElementsAre("截屏完成 2 个显示器，用时 Nms", "预建叠层窗口 2 个，用时 Nms"));
    auto session = app.state.session.get();
    ASSERT_TRUE(session);
    ASSERT_EQ(session->frames.size(), 2u);
    const DisplayFrame& first = session->frames[0];
    EXPECT_EQ(first.display_id, 1u);
    EXPECT_EQ(first.image.width, 8u);
    EXPECT_EQ(first.image.height, 4u);
    EXPECT_EQ(first.scale, 2.0f);
    EXPECT_EQ(std::vector<uint8_t>(first.image.pixels.begin(), first.image.pixels.begin() + 4),
              (std::vector<uint8_t>{0x30, 0x20, 0x10, 0xFF}));
    EXPECT_EQ(session->frames[1].display_id, 2u);
    EXPECT_EQ(session->frames[1].x, 4);
    ASSERT_EQ(shell.events.size(), 2u);
    EXPECT_EQ(shell.events[0].label, "overlay-1");
    EXPECT_EQ(shell.events[0].event, "zorvi://frame");
    EXPECT_EQ(shell.events[0].payload, "1");
    EXPECT_EQ(shell.events[1].label, "overlay-2");
    EXPECT_EQ(shell.events[1].payload, "2");
    EXPECT_EQ(screen.access_requests, 0);
}

// A display plugged in while the grabs run must not get a window without a frame: the capture
// lists the displays once, and the overlays are built from that list.
TEST_F(StartCapture, FramesAndOverlaysComeFromOneListOfTheDisplays) {
    // A single active-list query serves both the grabs and the window builds, and one build is
    // made per listed display.
    start_capture(app);
    EXPECT_EQ(screen.active_queries, 1);
    EXPECT_TRUE(shell.has_window("overlay-1"));
    EXPECT_TRUE(shell.has_window("overlay-2"));
    EXPECT_EQ(shell.builds, 2);
}

// The first session stays open, so the second start only logs, with no grab and no frame event.
TEST_F(StartCapture, SecondStartWhileOpenIsIgnored) {
    start_capture(app);
    clear_log();
    // Cleared so that any grab by the second start would show.
    screen.grabs.clear();
    start_capture(app);
    EXPECT_THAT(lines(), ElementsAre("已有截图进行中，忽略"));
    EXPECT_TRUE(screen.grabs.empty());
    EXPECT_EQ(shell.events.size(), 2u);
}

// The fake panel calls start_capture while each panel is open; both calls are logged and ignored.
// ask_save_path gives nullopt when no answer is set. Afterwards app.open_panels reads zero and
// capture works again.
TEST_F(StartCapture, NoCaptureStartsWhileAFilePanelIsOpen) {
    // The user presses the capture hot key while each panel is open.
    FakePanels inner;
    inner.on_ask = [this] { start_capture(app); };
    ModalPanels panels(app, inner);
    EXPECT_EQ(panels.ask_save_path("a.png", std::nullopt), std::nullopt);
    inner.answer = "/picked";
    EXPECT_EQ(panels.pick_folder(std::nullopt, "Choose", "Cancel", std::nullopt), "/picked");
    EXPECT_THAT(lines(), ElementsAre("文件面板打开中，忽略截图", "文件面板打开中，忽略截图"));
    EXPECT_TRUE(screen.grabs.empty());
    EXPECT_TRUE(shell.events.empty());
    // Once the panels have closed, the hot key captures again.
    EXPECT_EQ(app.open_panels.load(), 0);
    start_capture(app);
    EXPECT_FALSE(screen.grabs.empty());
}

// access_answers feeds successive access checks. Denied twice leads to one request; denied then
// granted makes no request, but the capture still stops, with settings opened once and no session.
TEST_F(StartCapture, MissingPermissionAsksAndOpensSettings) {
    struct Row {
        const char* name;
        std::vector<bool> answers;
        int requests;
    };
    const Row rows[] = {
        {"still missing on the second check", {false, false}, 1},
        {"granted by the second check", {false, true}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeScreen denied;
        // The opener is shared across rows, so its count is reset for each row.
        opener.privacy_panes = 0;
        denied.add_display(1, 0, 0, 4, 2);
        denied.access_answers = row.answers;
        app.platform.screen = &denied;
        clear_log();
        start_capture(app);
        EXPECT_THAT(lines(), ElementsAre("没有屏幕录制权限：截到的只会是壁纸。已请求授权并打开系统"
                                         "设置，授权后请重新启动 Zorvi。"));
        EXPECT_EQ(denied.access_requests, row.requests);
        EXPECT_EQ(opener.privacy_panes, 1);
        EXPECT_TRUE(denied.grabs.empty());
        EXPECT_FALSE(has_session());
    }
}

// Each row starts with access granted, so capture proceeds. After a display or grab failure the
// path checks again, finds access missing, requests it once and appends the settings hint. A build
// failure does not check again, so it has 0 requests and its own text.
TEST_F(StartCapture, FailuresAreLoggedAndStoreNothing) {
    struct Row {
        const char* name;
        void (*arrange)(FakeScreen&, FakeShell&);
        const char* line;
        int requests; // the permission is missing when the failure path checks it again
    };
    const Row rows[] = {
        {"no display",
         [](FakeScreen& s, FakeShell&) {
             s.active = {};
             s.online = {};
             s.main_id = 0;
         },
         "截屏失败: 没有找到显示器。请在 系统设置 › 隐私与安全性 › 屏幕录制 中允许 Zorvi。", 1},
        {"display list refused", [](FakeScreen& s, FakeShell&) { s.active.code = 1000; },
         "截屏失败: CGGetActiveDisplayList 失败：1000。请在 系统设置 › 隐私与安全性 › 屏幕录制 "
         "中允许 Zorvi。",
         1},
        {"second display fails",
         [](FakeScreen& s, FakeShell&) { s.images[2] = GrabFailure::NoImage; },
         "截屏失败: 截取显示器 2 失败。请在 系统设置 › 隐私与安全性 › 屏幕录制 中允许 Zorvi。", 1},
        {"overlays cannot be built",
         [](FakeScreen&, FakeShell& sh) { sh.fail_build = "创建窗口失败"; },
         "叠层窗口准备失败：创建窗口失败", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeScreen s;
        s.main_id = 1;
        s.add_display(1, 0, 0, 4, 2);
        s.add_display(2, 4, 0, 3, 2);
        // Granted at the start, missing when checked again.
        s.access_answers = {true, false};
        FakeShell sh;
        // Each row damages one part of an otherwise working two-display setup.
        row.arrange(s, sh);
        app.platform.screen = &s;
        app.platform.shell = &sh;
        clear_log();
        start_capture(app);
        std::vector<std::string> logged = lines();
        ASSERT_FALSE(logged.empty());
        // Only the last line is compared, since earlier progress lines may come before the
        // failure.
        EXPECT_EQ(logged.back(), row.line);
        EXPECT_EQ(s.access_requests, row.requests);
        EXPECT_FALSE(has_session());
        EXPECT_TRUE(sh.events.empty());
    }
}

// With access granted, the startup check neither logs nor requests anything; with access denied,
// it makes one request and logs one line.
TEST_F(StartCapture, StartupCheckLogsOnlyAMissingPermission) {
    check_capture_access_at_startup(app);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(screen.access_requests, 0);

    screen.access_answers = {false, false};
    screen.access_checks = 0;
    check_capture_access_at_startup(app);
    EXPECT_THAT(lines(), ElementsAre("没有屏幕录制权限，请求授权。授权后需要重新启动 Zorvi。"));
    EXPECT_EQ(screen.access_requests, 1);
}

} // namespace
} // namespace zorvi
