/*
 * Tests the output steps that follow a capture: copying a PNG to a fake clipboard, naming the file
 * from local time, and asking a fake panel where to save. Each test drives one function against
 * fakes that count opens, writes and requests. It then checks both the returned value or error
 * text and what the fake saw, so each failure path is shown to leave the clipboard as it was.
 */
#include "fakes/fake_clipboard.h"
#include "fakes/fake_panels.h"
#include "fakes/scoped_env.h"
#include "output/clipboard_copy.h"
#include "output/file_name.h"
#include "output/png.h"
#include "output/save_path.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

namespace zorvi {
namespace {

// The second pixel is half transparent, so the round trip also checks that alpha survives. If
// encoding fails, the test is marked failed and an empty body comes back.
std::vector<uint8_t> two_by_one_png() {
    auto png = encode_png(RgbaImage{2, 1, {1, 2, 3, 255, 4, 5, 6, 128}});
    EXPECT_TRUE(png.ok());
    return png.ok() ? *png : std::vector<uint8_t>{};
}

TEST(CopyPngToClipboard, PutsTheDecodedImageAndTheSamePngOnTheClipboard) {
    FakeClipboard clipboard;
    clipboard.contents = std::string("older text");
    auto png = two_by_one_png();
    ASSERT_TRUE(copy_png_to_clipboard(clipboard, png).ok());
    // The earlier text must be replaced by one image entry that holds both the decoded pixels and
    // the exact PNG bytes, in a single write.
    ASSERT_TRUE(std::holds_alternative<FakeClipboard::Image>(clipboard.contents));
    const auto& held = std::get<FakeClipboard::Image>(clipboard.contents);
    EXPECT_EQ(held.image, (RgbaImage{2, 1, {1, 2, 3, 255, 4, 5, 6, 128}}));
    EXPECT_EQ(held.png, png);
    EXPECT_EQ(clipboard.writes, 1);
}

TEST(CopyPngToClipboard, FailuresGiveTheirTextsAndTouchTheClipboardOnlyWhenWriting) {
    struct Row {
        const char* name;
        std::vector<uint8_t> body;
        std::optional<std::string> fail_open;
        std::optional<std::string> fail_write;
        std::string text;
        int opens;
        int writes;
    };
    // Bytes that reach the decoder but are not a PNG.
    const std::vector<uint8_t> not_an_image = {'<', 'h', 't', 'm', 'l', '>'};
    // The opens and writes columns count the clipboard calls each failure may make: a bad body
    // fails before the clipboard is opened, a failed open never writes, and a refused write has
    // made one attempt.
    const Row rows[] = {
        {"body that is no image", not_an_image, std::nullopt, std::nullopt, "解码 PNG 失败", 0, 0},
        {"empty body", {}, std::nullopt, std::nullopt, "解码 PNG 失败", 0, 0},
        {"clipboard unreachable", two_by_one_png(), "no display", std::nullopt, "打开剪贴板失败", 1,
         0},
        {"write refused", two_by_one_png(), std::nullopt, "owner refused", "写入剪贴板失败", 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeClipboard clipboard;
        clipboard.contents = std::string("what was there");
        clipboard.fail_open = row.fail_open;
        clipboard.fail_write = row.fail_write;
        auto copied = copy_png_to_clipboard(clipboard, row.body);
        ASSERT_FALSE(copied.ok());
        EXPECT_EQ(copied.error().short_text(), row.text);
        // Each error carries an underlying cause besides its short text.
        EXPECT_NE(copied.error().cause(), nullptr);
        EXPECT_EQ(clipboard.opens, row.opens);
        EXPECT_EQ(clipboard.writes, row.writes);
        EXPECT_EQ(std::get<std::string>(clipboard.contents), "what was there");
    }
}

// Every field is zero-padded, so one digit becomes two and a year below 1000 takes four. A second
// of 60 passes through unchanged, so the name is formatted from the fields as given.
TEST(DefaultFileName, PadsEveryFieldOfTheLocalTime) {
    struct Row {
        const char* name;
        int year, month, day, hour, minute, second;
        const char* want;
    };
    const Row rows[] = {
        {"afternoon", 2026, 12, 14, 13, 15, 29, "Zorvi_2026-12-14_13.15.29.png"},
        {"single digits", 2027, 1, 3, 9, 5, 7, "Zorvi_2027-01-03_09.05.07.png"},
        {"leap second", 2016, 12, 31, 23, 59, 60, "Zorvi_2016-12-31_23.59.60.png"},
        {"three-digit year", 999, 6, 1, 0, 0, 0, "Zorvi_0999-06-01_00.00.00.png"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::tm t{};
        // std::tm counts years from 1900 and months from 0, so the rows' calendar values are
        // shifted here.
        t.tm_year = row.year - 1900;
        t.tm_mon = row.month - 1;
        t.tm_mday = row.day;
        t.tm_hour = row.hour;
        t.tm_min = row.minute;
        t.tm_sec = row.second;
        EXPECT_EQ(file_name_for(t), row.want);
    }
}

TEST(DefaultFileName, UsesLocalTimeAndTheSameNameWithinOneSecond) {
    ScopedEnv tz("TZ", "CST-8"); // eight hours east of UTC, no daylight saving
    // 2026-12-14 05:15:29 UTC.
    const auto at = std::chrono::system_clock::from_time_t(1797225329);
    EXPECT_EQ(default_file_name(at), "Zorvi_2026-12-14_13.15.29.png");
    // Names are cut to whole seconds, so 999 ms later still gives the same name.
    EXPECT_EQ(default_file_name(at + std::chrono::milliseconds(999)),
              "Zorvi_2026-12-14_13.15.29.png");
}

TEST(AskSavePath, HandsNameAndFolderTextToThePanelAndReturnsItsChoice) {
    FakePanels panels;
    panels.answer = "/home/ann/Desktop/shot.png";
    auto chosen = ask_save_path(panels, "Zorvi_2026-12-14_13.15.29.png",
                                std::filesystem::path("/home/ann/Desk\xFFtop"));
    EXPECT_EQ(chosen, std::optional<std::string>("/home/ann/Desktop/shot.png"));
    ASSERT_EQ(panels.asks.size(), 1u);
    EXPECT_EQ(panels.asks[0].kind, "save");
    EXPECT_EQ(panels.asks[0].name, "Zorvi_2026-12-14_13.15.29.png");
    EXPECT_EQ(panels.asks[0].folder, std::optional<std::string>("/home/ann/Desk\xEF\xBF\xBDtop"));

    // With no answer the choice counts as cancelled, and an empty folder path sends no folder text
    // at all.
    panels.answer.reset();
    EXPECT_EQ(ask_save_path(panels, "a.png", std::filesystem::path()), std::nullopt);
    EXPECT_EQ(panels.asks[1].folder, std::nullopt) << "no folder text: the panel picks";
}

} // namespace
} // namespace zorvi
