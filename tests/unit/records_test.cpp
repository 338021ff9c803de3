/*
 * Checks plain records and the Guarded wrapper: Display's debug text and list equality,
 * frame_scale's ratio of image width to display width, and make_frame's placement and stored pixel
 * block. Also checks that a Guarded value left by a throwing step ends the process on its next
 * use.
 */
#include "base/guarded.h"
#include "records/records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace zorvi {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(DisplayRecord, DebugFormNamesTheTypeAndEveryField) {
    EXPECT_EQ(debug_form(Display{5, 0, -25, 800, 600}),
              "Display { id: 5, x: 0, y: -25, width: 800, height: 600 }");
    // Extreme values show each field is printed as its own type: full unsigned 32-bit ids and
    // sizes, and signed minimum and maximum positions.
    EXPECT_EQ(debug_form(Display{4294967295u, INT32_MIN, INT32_MAX, 0, 4294967295u}),
              "Display { id: 4294967295, x: -2147483648, y: 2147483647, width: 0, height: "
              "4294967295 }");
}

TEST(DisplayRecord, ListsAreEqualOnlyRecordByRecordInOrder) {
    const Display a{1, 0, 0, 800, 600};
    const Display b{2, 800, 0, 1024, 768};
    EXPECT_EQ((std::vector<Display>{a, b}), (std::vector<Display>{a, b}));
    EXPECT_NE((std::vector<Display>{a, b}), (std::vector<Display>{b, a}));
    EXPECT_NE((std::vector<Display>{a, b}), (std::vector<Display>{a}));
    EXPECT_NE((std::vector<Display>{a}), (std::vector<Display>{Display{1, 0, 0, 800, 601}}));
}

// frame_scale divides image width by display width, so 2880/1440 gives 2.0 and 3/2 gives 1.5; a
// zero display width gives 1.0 rather than a division by zero, even when the image width is zero
// too.
TEST(DisplayFrameScale, ImagePixelsPerPointOrOneForAZeroWidth) {
    struct Row {
        const char* name;
        uint32_t image_width;
        uint32_t display_width;
        float expected;
    };
    const Row rows[] = {
        {"retina", 2880, 1440, 2.0f},   {"same", 1366, 1366, 1.0f},
        {"fractional", 3, 2, 1.5f},     {"zero display width", 1920, 0, 1.0f},
        {"nothing at all", 0, 0, 1.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(frame_scale(row.image_width, row.display_width), row.expected);
    }
}

TEST(DisplayFrameScale, FrameKeepsThePlaceOfItsDisplay) {
    // 4 by 2 RGBA pixels take 32 bytes; changing the last one lets a faithful copy be told from a
    // uniform fill.
    RgbaImage image{4, 2, std::vector<uint8_t>(32, 255)};
    image.pixels[31] = 7;
    // Image width 4 against display width 2 gives the scale 2.0 checked below.
    DisplayFrame f = make_frame(Display{7, -1280, 40, 2, 1}, image);
    EXPECT_EQ(f.display_id, 7u);
    EXPECT_EQ(f.x, -1280);
    EXPECT_EQ(f.y, 40);
    EXPECT_EQ(f.scale, 2.0f);
    EXPECT_EQ(f.image.width, 4u);
    EXPECT_EQ(f.image.height, 2u);
    EXPECT_THAT(f.image.pixels, ElementsAreArray(image.pixels));
    // The frame is stored as get_frame's reply: the header, then the pixels the image shows.
    ASSERT_TRUE(f.block);
    const auto stored = f.block->bytes();
    // 40 bytes: an 8-byte header holding width 4 and height 2 as little-endian 32-bit values, then
    // the 32 pixel bytes. The image's pixels point into this block after the header rather than at
    // a separate copy.
    ASSERT_EQ(stored.size(), 40u);
    EXPECT_THAT(stored.first(8), ElementsAre(4, 0, 0, 0, 2, 0, 0, 0));
    EXPECT_EQ(f.image.pixels.data(), stored.data() + 8);
}

// The step changes the value and then throws, so the value may be half-changed; Guarded marks it
// poisoned under its name, and the next get ends the process with a message naming pin_seq.
TEST(GuardedDeathTest, AStepThatThrowsPoisonsTheValueAndTheNextLockEndsTheProcess) {
    Guarded<int> seq("pin_seq", 1);
    EXPECT_THROW(seq.with([](int& v) -> int {
        v = 2;
        throw std::runtime_error("step failed half way");
    }),
                 std::runtime_error);
    EXPECT_DEATH(seq.get(), "state pin_seq poisoned");
}

// take hands back the held value and leaves an empty optional in its place.
TEST(Guarded, TakeLeavesTheEmptyValue) {
    Guarded<std::optional<int>> session("session", 3);
    EXPECT_EQ(session.take(), 3);
    EXPECT_EQ(session.get(), std::nullopt);
}

} // namespace
} // namespace zorvi
