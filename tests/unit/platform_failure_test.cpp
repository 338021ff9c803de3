/*
 * Checks how platform_error turns a PlatformFailure and its detail strings into the short text
 * shown to the user. Each failure has a text with placeholders, and the details fill them in
 * order. A missing detail leaves its place empty, extra details are dropped, and braces inside a
 * detail are not treated as placeholders. The second test checks that every failure code up to
 * CannotCreateStatusItem has a text.
 */
#include "platform/platform_failure.h"

#include <gtest/gtest.h>

namespace zorvi {
namespace {

TEST(PlatformFailure, TheCoreWordsEachFailureWithItsDetailsInOrder) {
    struct Row {
        const char* name;
        PlatformFailure failure;
        std::initializer_list<std::string_view> details;
        const char* expected;
    };
    // The GrabRefused rows show that filling goes by position. The first detail takes the first
    // placeholder, so with only one detail the error number comes out empty.
    const Row rows[] = {
        {"no details", PlatformFailure::HotKeysNeedX11, {}, "global hot keys need an X11 display"},
        {"one detail",
         PlatformFailure::KeyNotOnKeyboard,
         {"F13"},
         "the key F13 is not on this keyboard"},
        {"two details in order",
         PlatformFailure::GrabRefused,
         {"Ctrl+Shift+A", "10"},
         "the X server refused to grab Ctrl+Shift+A (error 10)"},
        {"a missing detail is left empty",
         PlatformFailure::GrabRefused,
         {"Ctrl+A"},
         "the X server refused to grab Ctrl+A (error )"},
        {"extra details are dropped",
         PlatformFailure::ShortcutNotRegistered,
         {"x"},
         "not registered"},
        {"the shell's windows",
         PlatformFailure::WindowLabelledAlready,
         {"pin-1"},
         "a window labelled pin-1 already exists"},
        {"a path and the system's own text",
         PlatformFailure::PathRefused,
         {"/run/user/1000/zorvi.lock", "Permission denied"},
         "/run/user/1000/zorvi.lock: Permission denied"},
        {"a path and the user serving it",
         PlatformFailure::ChannelServedByAnotherUser,
         {"/run/user/1000/zorvi.sock", "1001"},
         "/run/user/1000/zorvi.sock is served by user 1001"},
        {"a path alone",
         PlatformFailure::NoAnswerInTime,
         {"/run/user/1000/zorvi.sock"},
         "/run/user/1000/zorvi.sock: no answer in time"},
        {"the desktop's answer to a shortcut",
         PlatformFailure::ShortcutNotBound,
         {"2"},
         "the desktop did not bind it (answer 2)"},
        {"a detail holding braces is not filled again",
         PlatformFailure::HotKeyNotRegistered,
         {"{}"},
         "{} is not registered"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Only short_text is compared, since it carries the filled-in wording.
        EXPECT_EQ(platform_error(row.failure, row.details).short_text(), row.expected);
    }
}

TEST(PlatformFailure, EveryFailureHasAText) {
    // Walks every code from 0 up to CannotCreateStatusItem. That value must therefore stay the
    // highest and the codes contiguous, or some failures go unchecked.
    for (int code = 0; code <= static_cast<int>(PlatformFailure::CannotCreateStatusItem); ++code) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(platform_failure_text(static_cast<PlatformFailure>(code)).empty());
    }
}

} // namespace
} // namespace zorvi
