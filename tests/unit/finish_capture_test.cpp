/*
 * Tests the finish_capture command and its helpers. It checks header number parsing and printing,
 * and the order in which the six x- headers are judged. It also checks what each outcome leaves
 * behind: whether the capture stays open, whether the overlays stay visible, and the pins,
 * clipboard, files and log line. FinishWorld supplies an App with one open capture on display 7
 * and fake shell, clipboard and panels. outcome renders a reply as "ok" or "error" and its text.
 * The pin, copy and save actions each get their own tests, as does save_new_file's choice of a
 * free name.
 */
#include "commands/finish_capture.h"
#include "fakes/log_capture.h"
#include "fakes/plain_user.h"
#include "fakes/scoped_env.h"
#include "ipc/header_numbers.h"
#include "output/save_file.h"
#include "unit/finish_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <set>

namespace zorvi {
namespace {

// Replaces the value of the first header whose name matches exactly, or appends the header if none
// does.
Headers with(Headers headers, const std::string& name, const std::string& value) {
    for (auto& [k, v] : headers) {
        if (k == name) {
            v = value;
            return headers;
        }
    }
    headers.emplace_back(name, value);
    return headers;
}

// Drops every header with exactly this name.
Headers without(Headers headers, const std::string& name) {
    std::erase_if(headers, [&](const auto& h) { return h.first == name; });
    return headers;
}

// The default body is three bytes, not a real PNG, which is enough for pin because pin stores the
// body as it is.
Reply finish(FinishWorld& world, Headers headers, std::vector<uint8_t> body = bytes_of("PNG")) {
    return finish_capture(world.app,
                          raw_call("finish_capture", std::move(body), std::move(headers)));
}

// parse_header_float takes decimal notation with an optional sign, point and exponent, plus the
// words inf, infinity and nan in any case. Out-of-range values become ±infinity or 0 rather than
// failing. Blanks, hexadecimal, nan payloads, cut-off words and a comma are refused.
TEST(HeaderFloat, ParsesDecimalNotationAndTheWordsOnly) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        const char* text;
        std::optional<double> expected;
    };
    const Row rows[] = {
        {"fraction", "12.5", 12.5},
        {"negative", "-7", -7.0},
        {"plus sign", "+7", 7.0},
        {"exponent", "1e3", 1000.0},
        {"capital exponent with sign", "1E-2", 0.01},
        {"no integer digits", ".5", 0.5},
        {"no fraction digits", "5.", 5.0},
        {"inf", "inf", inf},
        {"infinity in mixed case with sign", "-InFiNiTy", -inf},
        {"exponent beyond the format", "1e400", inf},
        {"negative beyond the format", "-1e400", -inf},
        {"below the format", "1e-400", 0.0},
        {"huge exponent of zero", "0e99999999999999999999", 0.0},
        {"empty", "", std::nullopt},
        {"leading blank", " 1", std::nullopt},
        {"trailing blank", "1 ", std::nullopt},
        {"lone sign", "+", std::nullopt},
        {"lone minus", "-", std::nullopt},
        {"lone point", ".", std::nullopt},
        {"exponent without digits", "1e", std::nullopt},
        {"exponent with sign only", "1e+", std::nullopt},
        {"hexadecimal", "0x10", std::nullopt},
        {"nan with payload", "nan(1)", std::nullopt},
        {"cut-off word", "infinit", std::nullopt},
        {"comma as decimal mark", "1,5", std::nullopt},
        {"two signs", "+-1", std::nullopt},
        {"exponent alone", "e5", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto parsed = parse_header_float(row.text);
        ASSERT_EQ(parsed.has_value(), row.expected.has_value());
        if (row.expected) {
            EXPECT_EQ(*parsed, *row.expected);
        }
    }
    // NaN never compares equal, so these words are checked with std::isnan instead of a row.
    for (const char* word : {"nan", "NaN", "-nan", "+NAN"}) {
        SCOPED_TRACE(word);
        auto parsed = parse_header_float(word);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_TRUE(std::isnan(*parsed));
    }
}

// number_text writes the fewest digits that read back to the same double, always in plain form:
// 1e21 has all 22 digits and one third keeps 16.
TEST(NumberText, ShortestRoundTripWithoutExponent) {
    struct Row {
        double value;
        const char* text;
    };
    const Row rows[] = {
        {400, "400"},
        {12.5, "12.5"},
        {0.1, "0.1"},
        {-7, "-7"},
        {1e21, "1000000000000000000000"},
        {1e-7, "0.0000001"},
        {1.0 / 3, "0.3333333333333333"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(number_text(row.value), row.text);
    }
}

TEST(FinishCapture, HeaderRulesAndTheirOrder) {
    struct Row {
        const char* name;
        Headers headers;
        const char* expected;
        // A refusal before the capture is taken leaves it open and the overlay visible.
        bool refused_early;
    };
    const Headers pin = finish_headers("pin");
    // Names match in any case. A value with a DEL byte or a non-ASCII character counts as missing.
    // Text that is no number is invalid. x-monitor takes only an unsigned 32-bit decimal, so a
    // plus sign and leading zeros pass, while 4294967296 and 7.0 fail. The reply shows x-w and x-h
    // as parsed, such as 12.5. On several faults the first in order wins: x-action before
    // x-monitor, x-monitor before x-h, x-x before x-w, x-y before x-h.
    const Row rows[] = {
        {"all six headers", pin, "ok 已固定到屏幕 400×300", false},
        {"names in capitals",
         {{"X-Action", "pin"},
          {"X-MONITOR", "7"},
          {"X-x", "100"},
          {"x-Y", "50"},
          {"X-W", "400"},
          {"x-H", "300"}},
         "ok 已固定到屏幕 400×300",
         false},
        {"no x-action", without(pin, "x-action"), "error 缺少参数 x-action", true},
        {"x-action with a DEL byte", with(pin, "x-action", "pin\x7f"), "error 缺少参数 x-action",
         true},
        {"x-monitor +7", with(pin, "x-monitor", "+7"), "ok 已固定到屏幕 400×300", false},
        {"x-monitor 007", with(pin, "x-monitor", "007"), "ok 已固定到屏幕 400×300", false},
        {"x-monitor -7", with(pin, "x-monitor", "-7"), "error 参数 x-monitor 无效", true},
        {"x-monitor with a trailing blank", with(pin, "x-monitor", "7 "),
         "error 参数 x-monitor 无效", true},
        {"x-monitor empty", with(pin, "x-monitor", ""), "error 参数 x-monitor 无效", true},
        {"x-monitor lone plus", with(pin, "x-monitor", "+"), "error 参数 x-monitor 无效", true},
        {"x-monitor 4294967296", with(pin, "x-monitor", "4294967296"), "error 参数 x-monitor 无效",
         true},
        {"x-monitor 7.0", with(pin, "x-monitor", "7.0"), "error 参数 x-monitor 无效", true},
        {"x-monitor as a full-width digit", with(pin, "x-monitor", "７"),
         "error 缺少参数 x-monitor", true},
        {"x-x 12.5", with(pin, "x-x", "12.5"), "ok 已固定到屏幕 400×300", false},
        {"x-w 12.5 appears as parsed", with(pin, "x-w", "12.5"), "ok 已固定到屏幕 12.5×300", false},
        {"x-x empty", with(pin, "x-x", ""), "error 参数 x-x 无效", true},
        {"no x-h", without(pin, "x-h"), "error 缺少参数 x-h", true},
        {"x-y with a non-ASCII character", with(pin, "x-y", "5é"), "error 缺少参数 x-y", true},
        {"x-w with a tab is text but no number", with(pin, "x-w", "\t400"), "error 参数 x-w 无效",
         true},
        {"first fault: x-action before x-monitor",
         with(without(pin, "x-action"), "x-monitor", "-1"), "error 缺少参数 x-action", true},
        {"first fault: x-monitor before x-h", with(without(pin, "x-h"), "x-monitor", "x"),
         "error 参数 x-monitor 无效", true},
        {"first fault: x-x before x-w", with(without(pin, "x-w"), "x-x", ""), "error 参数 x-x 无效",
         true},
        {"first fault: x-y before x-h", with(without(pin, "x-y"), "x-h", "big"),
         "error 缺少参数 x-y", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FinishWorld world;
        LogCapture log;
        EXPECT_EQ(outcome(finish(world, row.headers)), row.expected);
        // The three checks tie together: after an early refusal the capture is open, the overlay
        // still shows and nothing is logged.
        EXPECT_EQ(world.capture_open(), row.refused_early);
        EXPECT_EQ(world.overlay_visible(), row.refused_early);
        EXPECT_EQ(log.lines().size(), row.refused_early ? 0u : 1u);
    }
}

TEST(FinishCapture, AfterARefusedHeaderTheCaptureCanStillBeFinished) {
    FinishWorld world;
    // An early refusal does not use up the capture, so the next correct call on the same world
    // finishes it.
    EXPECT_EQ(outcome(finish(world, without(finish_headers("pin"), "x-action"))),
              "error 缺少参数 x-action");
    EXPECT_EQ(outcome(finish(world, finish_headers("pin"))), "ok 已固定到屏幕 400×300");
}

TEST(FinishCapture, ABodyThatIsNotRawBytesIsRefusedInTheUiLanguage) {
    for (const auto& [language, text] :
         {std::pair{"en", "error Body must be PNG bytes"}, {"zh", "error 请求体必须是 PNG 字节"}}) {
        SCOPED_TRACE(language);
        FinishWorld world;
        world.set_language(language);
        // The arguments arrive as JSON instead of raw bytes, so the body check refuses the call.
        // The reply is in the UI language, and the capture, overlay and clipboard are untouched.
        CommandCall call = args_call("finish_capture", nlohmann::json::object(), "overlay-7");
        call.headers = finish_headers("copy");
        EXPECT_EQ(outcome(finish_capture(world.app, call)), text);
        EXPECT_TRUE(world.capture_open());
        EXPECT_TRUE(world.overlay_visible());
        EXPECT_TRUE(world.clipboard.images.empty());
    }
}

// The fixture's frame is read by the commands it stands for: its pixels must outlive its set-up.
TEST(FinishCapture, TheWorldsFrameOwnsItsPixels) {
    FinishWorld world;
    world.app.state.session.with([](std::optional<CaptureSession>& session) {
        ASSERT_TRUE(session.has_value());
        const DisplayFrame& frame = session->frames.at(0);
        EXPECT_EQ(frame.display_id, 7u);
        EXPECT_EQ(frame.x, -1440);
        EXPECT_FLOAT_EQ(frame.scale, 2.0f);
        ASSERT_EQ(frame.image.width * frame.image.height, 8u);
        EXPECT_EQ(std::vector<uint8_t>(frame.image.pixels.begin(), frame.image.pixels.end()),
                  std::vector<uint8_t>(32, 255));
    });
}

TEST(FinishCapture, WithoutACaptureNothingHappens) {
    for (const auto& [language, text] :
         {std::pair{"en", "error No capture in progress"}, {"zh", "error 没有进行中的截图"}}) {
        SCOPED_TRACE(language);
        FinishWorld world;
        world.set_language(language);
        LogCapture log;
        // The first pin closes the capture, so the second finds none and only the first pin and
        // its one log line remain.
        EXPECT_EQ(outcome(finish(world, finish_headers("pin"))).rfind("ok ", 0), 0u);
        EXPECT_EQ(outcome(finish(world, finish_headers("pin"))), text);
        EXPECT_EQ(world.app.state.pins.get().size(), 1u);
        EXPECT_EQ(log.lines().size(), 1u);
    }
}

TEST(FinishCapture, NoFrameForTheDisplayEndsTheCaptureButLeavesTheOverlays) {
    for (const auto& [language, text] :
         {std::pair{"en", "error No frame for this display"}, {"zh", "error 找不到该显示器的帧"}}) {
        SCOPED_TRACE(language);
        FinishWorld world;
        world.set_language(language);
        // 4294967295 is a valid u32, so it passes the header check, but no frame matches it. The
        // capture ends while the overlays stay shown and are not reset.
        EXPECT_EQ(outcome(finish(world, with(finish_headers("pin"), "x-monitor", "4294967295"))),
                  text);
        EXPECT_FALSE(world.capture_open());
        EXPECT_TRUE(world.overlay_visible());
        EXPECT_FALSE(world.overlay_reset());
        EXPECT_TRUE(world.app.state.pins.get().empty());
    }
}

TEST(FinishCapture, AnUnknownActionHidesTheOverlaysEndsTheCaptureAndFails) {
    // Actions match case-sensitively, and an empty value is present but unknown. Each ends the
    // capture, hides and resets the overlays, logs nothing and names the action in the error.
    for (const char* action : {"PIN", "Copy", "share", ""}) {
        SCOPED_TRACE(action);
        FinishWorld world;
        LogCapture log;
        EXPECT_EQ(outcome(finish(world, finish_headers(action))),
                  std::string("error 未知动作 ") + action);
        EXPECT_FALSE(world.capture_open());
        EXPECT_FALSE(world.overlay_visible());
        EXPECT_TRUE(world.overlay_reset());
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST(FinishCapture, PinPlacesTheWindowInPointsOfTheDesktop) {
    FinishWorld world;
    const std::vector<uint8_t> body = bytes_of("not an image at all");
    EXPECT_EQ(outcome(finish(world, finish_headers("pin"), body)), "ok 已固定到屏幕 400×300");

    ASSERT_EQ(world.shell.windows.count("pin-1"), 1u);
    const WindowDesc& desc = world.shell.windows.at("pin-1").desc;
    ASSERT_TRUE(desc.position.has_value());
    // Header pixels become desktop points through the frame's scale 2 and its x of −1440. 100 / 2
    // − 1440 = −1390, 50 / 2 = 25, 400 / 2 = 200 and 300 / 2 = 150.
    EXPECT_EQ(desc.position->x, -1390.0);
    EXPECT_EQ(desc.position->y, 25.0);
    EXPECT_EQ(desc.inner_size.width, 200.0);
    EXPECT_EQ(desc.inner_size.height, 150.0);
    // The body is stored exactly as it came, image or not.
    EXPECT_EQ(world.app.state.pins.get().at("pin-1"), body);
    EXPECT_FALSE(world.overlay_visible());
}

TEST(FinishCapture, PinSizeIsAtLeastOnePoint) {
    struct Row {
        const char* name;
        const char* w;
        const char* h;
        double width;
        double height;
        const char* text;
    };
    // After scaling, each side is at least one point. 1 / 2 = 0.5 becomes 1, 0 and −40 become 1
    // each, and a NaN width becomes 1 while 3 / 2 gives 1.5. The reply text still shows the header
    // values as given.
    const Row rows[] = {
        {"one pixel at scale 2", "1", "300", 1.0, 150.0, "ok 已固定到屏幕 1×300"},
        {"zero and negative", "0", "-40", 1.0, 1.0, "ok 已固定到屏幕 0×-40"},
        // How a value that is not a number is printed is not pinned down here.
        {"not a number", "nan", "3", 1.0, 1.5, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FinishWorld world;
        auto headers = with(with(finish_headers("pin"), "x-w", row.w), "x-h", row.h);
        std::string got = outcome(finish(world, headers));
        if (row.text != nullptr) {
            EXPECT_EQ(got, row.text);
        }
        ASSERT_EQ(world.shell.windows.count("pin-1"), 1u);
        EXPECT_EQ(world.shell.windows.at("pin-1").desc.inner_size.width, row.width);
        EXPECT_EQ(world.shell.windows.at("pin-1").desc.inner_size.height, row.height);
    }
}

TEST(FinishCapture, PinThatCannotBuildItsWindowRepliesTheShellsText) {
    FinishWorld world;
    world.shell.fail_build = "window build refused";
    LogCapture log;
    // The shell's own failure text is the reply. The capture has ended and the overlays are
    // hidden, the pin's bytes are already stored under pin-1, and nothing is logged.
    EXPECT_EQ(outcome(finish(world, finish_headers("pin"))), "error window build refused");
    EXPECT_FALSE(world.capture_open());
    EXPECT_FALSE(world.overlay_visible());
    EXPECT_EQ(world.app.state.pins.get().count("pin-1"), 1u);
    EXPECT_TRUE(log.lines().empty());
}

TEST(FinishCapture, CopyWithoutAutomaticSavingHidesTheOverlaysFirstAndLogs) {
    FinishWorld world;
    TempFolder tmp;
    world.app.state.config.with([&](Config& c) { c.capture.save_dir = tmp.path().string(); });
    bool hidden_at_write = false;
    // Records, at the moment of the clipboard write, whether the overlays were already hidden and
    // reset.
    world.clipboard.on_write = [&] {
        hidden_at_write = !world.overlay_visible() && world.overlay_reset();
    };
    const auto png = small_png();
    LogCapture log;

    EXPECT_EQ(outcome(finish(world, finish_headers("copy"), png)), "ok 已复制 400×300");

    EXPECT_TRUE(hidden_at_write);
    ASSERT_EQ(world.clipboard.images.size(), 1u);
    EXPECT_EQ(world.clipboard.images[0].png, png);
    // The clipboard gets both the PNG bytes and the decoded 2 × 1 RGBA pixels.
    EXPECT_EQ(world.clipboard.images[0].image,
              (RgbaImage{2, 1, {10, 20, 30, 255, 40, 50, 60, 255}}));
    // With auto_save off, a configured save_dir writes nothing.
    EXPECT_TRUE(files_in(tmp.path()).empty());
    ASSERT_EQ(log.lines().size(), 1u);
    // The log line carries the reply text and the time taken in milliseconds.
    EXPECT_TRUE(std::regex_match(log.lines()[0], std::regex("\\[zorvi\\] 已复制 400×300，用时 "
                                                            "[0-9]+ms\n")))
        << log.lines()[0];
}

TEST(FinishCapture, CopyWithAutomaticSavingWritesTheBodyIntoANewFolder) {
    FinishWorld world;
    TempFolder tmp;
    const auto folder = tmp.path() / "shots" / "deeper";
    world.app.state.config.with([&](Config& c) {
        c.capture.auto_save = true;
        // The configured folder is trimmed of surrounding blanks and created with its missing
        // parents.
        c.capture.save_dir = "  " + folder.string() + "\n";
    });
    const auto png = small_png();

    const std::string got = outcome(finish(world, finish_headers("copy"), png));

    const auto files = files_in(folder);
    ASSERT_EQ(files.size(), 1u);
    // The success text names the file actually written, whose name follows a timestamped pattern.
    EXPECT_EQ(got, "ok 已复制 400×300，并保存到 " + files[0].string());
    EXPECT_TRUE(std::regex_match(files[0].filename().string(),
                                 std::regex("Zorvi_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}\\.[0-9]{2}"
                                            "\\.[0-9]{2}\\.png")));
    EXPECT_EQ(file_bytes(files[0]), png);
    EXPECT_EQ(world.clipboard.images.size(), 1u);
}

TEST(FinishCapture, TwoAutomaticSavesInARowKeepBothFiles) {
    TempFolder tmp;
    const auto first = small_png(1);
    const auto second = small_png(2);
    // A fresh world for each save; both saves may fall in the same second and so want the same
    // name.
    for (const auto* png : {&first, &second}) {
        FinishWorld world;
        world.app.state.config.with([&](Config& c) {
            c.capture.auto_save = true;
            c.capture.save_dir = tmp.path().string();
        });
        EXPECT_EQ(outcome(finish(world, finish_headers("copy"), *png)).rfind("ok 已复制", 0), 0u);
    }
    const auto files = files_in(tmp.path());
    ASSERT_EQ(files.size(), 2u);
    // Compared as a set, since the order files_in returns is not relied upon.
    const std::set<std::vector<uint8_t>> contents = {file_bytes(files[0]), file_bytes(files[1])};
    EXPECT_EQ(contents, (std::set<std::vector<uint8_t>>{first, second}));
}

TEST(FinishCapture, AFailedAutomaticSaveIsReportedInsideTheSuccess) {
    FinishWorld world;
    TempFolder tmp;
    std::ofstream(tmp.path() / "plain-file") << "x";
    world.app.state.config.with([&](Config& c) {
        c.capture.auto_save = true;
        c.capture.save_dir = (tmp.path() / "plain-file" / "sub").string();
    });
    LogCapture log;
    EXPECT_EQ(outcome(finish(world, finish_headers("copy"), small_png())),
              "ok 已复制 400×300；自动保存失败：Not a directory (os error 20)");
    EXPECT_EQ(world.clipboard.images.size(), 1u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("[zorvi] 已复制 400×300；自动保存失败：Not a directory (os "
                                   "error 20)，用时 ",
                                   0),
              0u);
}

TEST(FinishCapture, CopyFailuresReplyTheShortText) {
    struct Row {
        const char* name;
        std::vector<uint8_t> body;
        std::optional<std::string> fail_open;
        std::optional<std::string> fail_write;
        const char* expected;
    };
    // Failing to decode, to open the clipboard or to write it each gives a short error. The
    // capture ends, the overlays hide, no file is saved even with auto_save on, and nothing is
    // logged.
    const Row rows[] = {
        {"a body that is no image", bytes_of("not an image at all"), std::nullopt, std::nullopt,
         "error 解码 PNG 失败"},
        {"no clipboard", small_png(), "no display", std::nullopt, "error 打开剪贴板失败"},
        {"write refused", small_png(), std::nullopt, "owner lost", "error 写入剪贴板失败"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FinishWorld world;
        TempFolder tmp;
        world.app.state.config.with([&](Config& c) {
            c.capture.auto_save = true;
            c.capture.save_dir = tmp.path().string();
        });
        world.clipboard.fail_open = row.fail_open;
        world.clipboard.fail_write = row.fail_write;
        LogCapture log;
        EXPECT_EQ(outcome(finish(world, finish_headers("copy"), row.body)), row.expected);
        EXPECT_FALSE(world.capture_open());
        EXPECT_FALSE(world.overlay_visible());
        EXPECT_TRUE(world.clipboard.images.empty());
        EXPECT_TRUE(files_in(tmp.path()).empty());
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST(FinishCapture, SaveActivatesAsksAndWritesTheBodyUnchanged) {
    FinishWorld world;
    TempFolder tmp;
    // The suggested folder is trimmed of its blanks before the panel is asked.
    world.app.state.config.with([&](Config& c) { c.capture.save_dir = " /srv/shots "; });
    const auto chosen = tmp.path() / "chosen.png";
    std::ofstream(chosen) << "older file the panel asked to replace";
    world.panels.answer = chosen.string();
    bool ready_at_ask = false;
    world.panels.on_ask = [&] {
        // At the moment the panel asks, the app has been activated once and the overlays are
        // hidden.
        ready_at_ask = world.shell.activations == 1 && !world.overlay_visible();
    };
    const auto body = bytes_of("not an image at all");
    LogCapture log;

    EXPECT_EQ(outcome(finish(world, finish_headers("save"), body)),
              "ok 已保存到 " + chosen.string());

    EXPECT_TRUE(ready_at_ask);
    ASSERT_EQ(world.panels.asks.size(), 1u);
    EXPECT_TRUE(std::regex_match(world.panels.asks[0].name,
                                 std::regex("Zorvi_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}\\.[0-9]{2}"
                                            "\\.[0-9]{2}\\.png")));
    EXPECT_EQ(world.panels.asks[0].folder, std::optional<std::string>("/srv/shots"));
    EXPECT_EQ(file_bytes(chosen), body);
    EXPECT_TRUE(world.clipboard.images.empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("[zorvi] 已保存到 " + chosen.string() + "，用时 ", 0), 0u);
}

TEST(FinishCapture, SaveCancelledOrUnwritable) {
    TempFolder tmp;
    struct Row {
        const char* name;
        const char* language;
        std::optional<std::string> answer;
        std::string expected;
    };
    const std::string missing = (tmp.path() / "missing" / "x.png").string();
    // A cancel replies the same text whatever the language. A write failure adds a
    // language-specific prefix to the system's text, and the missing folder is not created.
    const Row rows[] = {
        {"cancelled", "en", std::nullopt, "error 已取消保存"},
        {"unwritable, English", "en", missing,
         "error Could not write file: No such file or directory (os error 2)"},
        {"unwritable, Chinese", "zh", missing,
         "error 写文件失败：No such file or directory (os error 2)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FinishWorld world;
        world.set_language(row.language);
        world.panels.answer = row.answer;
        LogCapture log;
        EXPECT_EQ(outcome(finish(world, finish_headers("save"))), row.expected);
        EXPECT_FALSE(world.capture_open());
        EXPECT_FALSE(world.overlay_visible());
        EXPECT_TRUE(log.lines().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "missing"));
}

// The save panel's file is written under a temporary name and renamed over the old one, which a
// write in place could not have done in two cases: a file its owner made read-only is still
// refused, and a file the user may write in a folder that takes no new names is still written.
// Run as an ordinary user, whom file modes stop.
TEST(FinishCapture, TheSavePanelsFileIsReplacedWhereWritingItWouldBeAllowed) {
    struct Row {
        const char* name;
        // Modes applied to the folder and then the file before the save runs as an ordinary user.
        mode_t folder_mode;
        mode_t file_mode;
        bool saved;
    };
    const Row rows[] = {
        {"a file in a folder of the user's", 0755, 0644, true},
        {"a file its owner made read-only", 0755, 0444, false},
        {"a folder that takes no new names", 0555, 0644, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder tmp;
        const auto folder = tmp.path() / "shots";
        const auto chosen = folder / "chosen.png";
        std::filesystem::create_directories(folder);
        std::ofstream(chosen) << "older";
        ::chmod(chosen.c_str(), row.file_mode);
        ::chmod(folder.c_str(), row.folder_mode);
        // as_plain_user runs the save without the privileges that would ignore file modes; the
        // world and log are built inside so they belong to that run.
        const std::string got = as_plain_user(tmp.path(), [&] {
            LogCapture log;
            FinishWorld world;
            world.panels.answer = chosen.string();
            return outcome(finish(world, finish_headers("save"), bytes_of("newer image")));
        });
        EXPECT_EQ(got, row.saved ? "ok 已保存到 " + chosen.string()
                                 : "error Could not write file: Permission denied (os error 13)");
        ::chmod(folder.c_str(), 0755);
        ::chmod(chosen.c_str(), 0644);
        EXPECT_EQ(file_bytes(chosen), bytes_of(row.saved ? "newer image" : "older"));
        // Only the chosen name remains in each case, so no temporary file is left behind on
        // success or on failure.
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"chosen.png"});
    }
}

TEST(SaveNewFile, ATakenNameGetsTheNextSuffixAndNothingIsReplaced) {
    TempFolder tmp;
    const std::string name = "Zorvi_2026-12-14_13.15.29.png";
    std::ofstream(tmp.path() / name) << "first";

    // A taken name gets "-2" inserted before the extension, then "-3"; the first file keeps its
    // bytes.
    auto second = save_new_file(tmp.path(), name, bytes_of("second"));
    ASSERT_TRUE(second.ok()) << second.error().long_text();
    EXPECT_EQ(*second, tmp.path() / "Zorvi_2026-12-14_13.15.29-2.png");
    auto third = save_new_file(tmp.path(), name, bytes_of("third"));
    ASSERT_TRUE(third.ok()) << third.error().long_text();
    EXPECT_EQ(*third, tmp.path() / "Zorvi_2026-12-14_13.15.29-3.png");

    EXPECT_EQ(file_bytes(tmp.path() / name), bytes_of("first"));
    EXPECT_EQ(file_bytes(*second), bytes_of("second"));
    EXPECT_EQ(file_bytes(*third), bytes_of("third"));
}

TEST(SaveNewFile, AFreeNameIsUsedAsItIsAndErrorsAreTheSystemsText) {
    TempFolder tmp;
    auto first = save_new_file(tmp.path(), "a.png", bytes_of("x"));
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(*first, tmp.path() / "a.png");

    // A missing folder is not created; the error is the system's short text with its code.
    auto missing = save_new_file(tmp.path() / "nowhere", "a.png", bytes_of("x"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().short_text(), "No such file or directory (os error 2)");
}

} // namespace
} // namespace zorvi
