/*
 * Checks keys_after_close, which decides where the keyboard goes when our window 10 closes, given
 * our windows, the outside window that had the keys before a capture and whether it is viewable.
 * From the rows, our other viewable windows with a nonzero second field come first, the highest
 * value winning; next comes a viewable outside window that is not the closing one; otherwise the
 * keys follow the pointer, with window 0.
 */
#include "platform/linux/keys_handback.h"

#include <gtest/gtest.h>

namespace zorvi {
namespace {

TEST(KeysHandback, TheKeysOfAClosingWindowNeverGoNowhere) {
    struct Row {
        const char* name;
        std::vector<OwnKeysWindow> own;
        std::optional<unsigned long> outside;
        bool outside_viewable;
        KeysTarget target;
        unsigned long window;
    };
    // Window 10 is closing and has the keys.
    const Row rows[] = {
        {"the last pin closes: back to the user's window",
         {{10, 5, true}},
         0x500,
         true,
         KeysTarget::OutsideWindow,
         0x500},
        {"another pin had them before: it takes them",
         {{10, 5, true}, {11, 3, true}, {12, 4, true}},
         0x500,
         true,
         KeysTarget::OwnWindow,
         12},
        {"a window of ours that never had them is passed over",
         {{10, 5, true}, {11, 0, true}},
         0x500,
         true,
         KeysTarget::OutsideWindow,
         0x500},
        {"a hidden window of ours is passed over",
         {{10, 5, true}, {11, 4, false}, {12, 2, true}},
         std::nullopt,
         false,
         KeysTarget::OwnWindow,
         12},
        {"the user's window is gone: the pointer's window until the manager chooses",
         {{10, 5, true}},
         0x500,
         false,
         KeysTarget::FollowPointer,
         0},
        {"no window had them before the capture",
         {{10, 5, true}, {11, 0, false}},
         std::nullopt,
         false,
         KeysTarget::FollowPointer,
         0},
        {"the closing window is never its own successor",
         {{10, 9, true}},
         10,
         true,
         KeysTarget::FollowPointer,
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Row two traced: 11 has 3 and 12 has 4, window 10 itself is skipped, so 12 is chosen over
        // the outside window 0x500.
        const KeysHandback got = keys_after_close(10, row.own, row.outside, row.outside_viewable);
        EXPECT_EQ(got.target, row.target);
        EXPECT_EQ(got.window, row.window);
    }
}

} // namespace
} // namespace zorvi
