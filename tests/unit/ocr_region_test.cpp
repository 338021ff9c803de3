/*
 * Tests the ocr_region command end to end through dispatch_command. The command takes the frame of
 * a capture session's display, crops the requested region, encodes it as PNG, writes it to a
 * temporary file under TMPDIR and hands that path to the recognizer. It then answers a
 * RecordingResponder with the lines as JSON or with an error text. The OcrRegion fixture points
 * TMPDIR at a fresh folder, wires a FakeShell, a FakeRecognizer and a two-worker pool into App,
 * and collects log lines under a mutex. Each test starts a capture and sets the recognizer's
 * answer, then checks the reply, the recorded calls, the folder's contents and the log.
 */
#include "base/log.h"
#include "base/worker_pool.h"
#include "commands/dispatcher.h"
#include "context/app.h"
#include "fakes/fake_recognizer.h"
#include "fakes/fake_shell.h"
#include "fakes/recording_responder.h"
#include "ocr/ocr_frame_region.h"
#include "output/png.h"

#include "ocr/recognize_text.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <unistd.h>

namespace zorvi {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// These are RGBA bytes; colour_of tells the two apart by the red and blue channels only.
constexpr uint8_t red[4] = {255, 0, 0, 255};
constexpr uint8_t blue[4] = {0, 0, 255, 255};

// 200 x 100 pixels: the left half red, the right half blue.
RgbaImage two_colour_frame() {
    // Pixels are pushed row by row, four bytes each, so the buffer ends at 200 * 100 * 4 = 80000
    // bytes and any crop left of x 100 is red.
    RgbaImage image{200, 100, {}};
    for (uint32_t y = 0; y < 100; ++y) {
        for (uint32_t x = 0; x < 200; ++x) {
            const uint8_t* c = x < 100 ? red : blue;
            image.pixels.insert(image.pixels.end(), c, c + 4);
        }
    }
    return image;
}

// Only the first pixel is read, so a crop lying wholly in one half reports that half's colour.
std::string colour_of(const std::vector<uint8_t>& png) {
    auto image = decode_png(png);
    if (!image || image->pixels.size() < 4) {
        return "unreadable";
    }
    const uint8_t* p = image->pixels.data();
    return p[0] == 255 && p[2] == 0 ? "red" : p[0] == 0 && p[2] == 255 ? "blue" : "other";
}

class OcrRegion : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the Xs in place, and the former TMPDIR is kept so TearDown can restore
        // it, or unset it if there was none.
        char tmpl[] = "/tmp/zorvi-ocr-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        if (const char* old = std::getenv("TMPDIR")) {
            m_old_tmpdir = old;
        }
        ::setenv("TMPDIR", m_dir.c_str(), 1);
        app.platform.shell = &shell;
        app.platform.recognizer = &recognizer;
        app.pool = &pool;
        // The lock keeps the pool's workers from writing a line while log() copies the list.
        set_log_sink([this](const std::string& line) {
            std::lock_guard lock(m_log_mutex);
            m_log.push_back(line);
        });
    }
    void TearDown() override {
        set_log_sink({});
        if (m_old_tmpdir) {
            ::setenv("TMPDIR", m_old_tmpdir->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        fs::remove_all(m_dir);
    }

    void start_capture(RgbaImage image = two_colour_frame()) {
        // Display 7 matches the monitor value 7 in the requests, and its 200 by 100 size matches
        // the frame.
        Display display{7, 0, 0, 200, 100};
        app.state.session.set(CaptureSession{{make_frame(display, std::move(image))}, mono_now()});
    }

    Reply request(json args) {
        auto responder = std::make_shared<RecordingResponder>();
        // The call goes through the command table under the name ocr_region, and wait blocks until
        // the responder receives its reply.
        dispatch_command(app,
                         CommandCall{"ocr_region", "overlay-7", std::move(args), {}, responder});
        return responder->wait();
    }

    std::vector<std::string> dir_entries() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> log() {
        std::lock_guard lock(m_log_mutex);
        return m_log;
    }

    // Each temporary file name is expected to start with this prefix, made of the folder, a fixed
    // stem and the process id, followed by a number.
    std::string prefix() const { return m_dir + "/zorvi-ocr-" + std::to_string(::getpid()) + "-"; }

    // The pool comes last, so that its workers are joined before what they use goes.
    FakeShell shell;
    FakeRecognizer recognizer;
    App app;
    WorkerPool pool{2};
    std::string m_dir;

private:
    std::optional<std::string> m_old_tmpdir;
    std::mutex m_log_mutex;
    std::vector<std::string> m_log;
};

// This region, 30 by 40 at (10, 20), lies wholly in the red half.
const json region = {{"monitor", 7}, {"x", 10}, {"y", 20}, {"width", 30}, {"height", 40}};

TEST_F(OcrRegion, RepliesTheLinesAndRemovesItsOwnTemporaryFile) {
    start_capture();
    recognizer.lines = {{"第一行 \"q\"", 0.1, 0.25, 0.5, 0.125}, {"two", 0.0, 0.5, 1.0, 0.25}};
    Reply reply = request(region);
    ASSERT_EQ(reply.kind, Reply::Kind::Json) << reply.text;
    // Fractions are written with a decimal point even when whole, as 0.0 and 1.0.
    EXPECT_EQ(reply.text, R"([{"text":"第一行 \"q\"","x":0.1,"y":0.25,"w":0.5,"h":0.125},)"
                          R"({"text":"two","x":0.0,"y":0.5,"w":1.0,"h":0.25}])");

    auto calls = recognizer.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path.rfind(prefix(), 0), 0u) << calls[0].path;
    // The file must exist with mode 0600 while the recognizer reads it, and must be gone from the
    // folder once the reply is in.
    EXPECT_TRUE(calls[0].file_existed);
    EXPECT_EQ(calls[0].mode, 0600u);
    EXPECT_EQ(calls[0].models, (std::vector<std::string>{k_line_model}));
    auto crop = decode_png(calls[0].bytes);
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->width, 30u);
    EXPECT_EQ(crop->height, 40u);
    EXPECT_EQ(colour_of(calls[0].bytes), "red");

    EXPECT_EQ(dir_entries(), std::vector<std::string>{});
    auto lines = log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("\\[zorvi\\] OCR 2 行，用时 [0-9]+ms\n")))
        << lines[0];
}

TEST_F(OcrRegion, ClampsTheRegionAndUsesTheConfiguredLanguages) {
    start_capture();
    app.state.config.with([](Config& c) { c.capture.ocr_lang = "ja"; });
    // From x 190 only 10 columns remain in the 200-wide frame, a height of 0 is raised to 1, and
    // the crop at x 190 is blue; the language ja asks for jpn, then eng.
    Reply reply = request({{"monitor", 7}, {"x", 190}, {"y", 90}, {"width", 50}, {"height", 0}});
    EXPECT_EQ(reply.text, "[]");
    auto calls = recognizer.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].models, (std::vector<std::string>{"jpn", "eng"}));
    auto crop = decode_png(calls[0].bytes);
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->width, 10u);
    EXPECT_EQ(crop->height, 1u);
    EXPECT_EQ(colour_of(calls[0].bytes), "blue");
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].rfind("[zorvi] OCR 0 行，用时 ", 0), 0u);
}

TEST_F(OcrRegion, AFailedRecognitionStillRemovesTheFileAndLogsNothing) {
    start_capture();
    // Even though the error's message is empty, the reply text still describes the EngineFailed
    // kind.
    recognizer.fail_with = RecognitionError{RecognitionFailure::EngineFailed, ""};
    Reply reply = request(region);
    EXPECT_EQ(reply.kind, Reply::Kind::Error);
    EXPECT_EQ(reply.text, "OCR 失败：the engine could not recognise the image");
    ASSERT_EQ(recognizer.calls().size(), 1u);
    EXPECT_TRUE(recognizer.calls()[0].file_existed);
    EXPECT_EQ(dir_entries(), std::vector<std::string>{});
    EXPECT_EQ(log(), std::vector<std::string>{});
}

TEST_F(OcrRegion, RefusedRequestsRecogniseNothing) {
    struct Row {
        const char* name;
        const char* language;
        bool capture;
        json args;
        std::string error;
    };
    // Each row is refused before anything is cropped or written, and the refusal text follows the
    // UI language; the fractional-x row shows that argument types are checked before a missing key
    // is reported.
    const Row rows[] = {
        {"no capture, English UI", "en", false, region, "No capture in progress"},
        {"no capture, Chinese UI", "zh", false, region, "没有进行中的截图"},
        {"no frame for the display, English UI",
         "en",
         true,
         {{"monitor", 8}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}},
         "No frame for this display"},
        {"no frame for the display, Chinese UI",
         "zh",
         true,
         {{"monitor", 8}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}},
         "找不到该显示器的帧"},
        {"missing key",
         "en",
         true,
         {{"monitor", 7}, {"x", 0}, {"y", 0}, {"width", 1}},
         "command ocr_region missing required key height"},
        {"x as a fraction, checked before the missing height",
         "en",
         true,
         {{"monitor", 7}, {"x", 12.5}, {"y", 0}, {"width", 1}},
         "invalid args `x` for command `ocr_region`: invalid type: floating point `12.5`, "
         "expected u32"},
        {"x as text",
         "en",
         true,
         {{"monitor", 7}, {"x", "5"}, {"y", 0}, {"width", 1}, {"height", 1}},
         "invalid args `x` for command `ocr_region`: invalid type: string \"5\", expected u32"},
        {"negative monitor",
         "en",
         true,
         {{"monitor", -1}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}},
         "invalid args `monitor` for command `ocr_region`: invalid value: integer `-1`, "
         "expected u32"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        app.state.config.with([&](Config& c) { c.general.language = row.language; });
        if (row.capture) {
            start_capture();
        } else {
            // Clearing the session sets up the rows that expect no capture in progress.
            app.state.session.set(std::nullopt);
        }
        Reply reply = request(row.args);
        EXPECT_EQ(reply.kind, Reply::Kind::Error);
        EXPECT_EQ(reply.text, row.error);
        EXPECT_EQ(recognizer.calls().size(), 0u);
        EXPECT_EQ(dir_entries(), std::vector<std::string>{});
    }
    EXPECT_EQ(log(), std::vector<std::string>{});
}

TEST_F(OcrRegion, AFrameWithoutPixelsGivesTheEncoderError) {
    // A default RgbaImage has no pixels, so PNG encoding fails and no file reaches the recognizer.
    start_capture(RgbaImage{});
    Reply reply = request({{"monitor", 7}, {"x", 0}, {"y", 0}, {"width", 5}, {"height", 5}});
    EXPECT_EQ(reply.text, "PNG 编码失败");
    EXPECT_EQ(recognizer.calls().size(), 0u);
}

TEST_F(OcrRegion, AnUnwritableTemporaryFolderGivesTheSystemText) {
    start_capture();
    ::setenv("TMPDIR", (m_dir + "/missing").c_str(), 1);
    Reply reply = request(region);
    EXPECT_EQ(reply.kind, Reply::Kind::Error);
    EXPECT_EQ(reply.text, "No such file or directory (os error 2)");
    EXPECT_EQ(recognizer.calls().size(), 0u);
}

TEST_F(OcrRegion, ConcurrentRequestsEachReadTheirOwnImage) {
    start_capture();
    recognizer.rendezvous = 2;
    recognizer.answer = [](const FakeRecognizer::Call& call) {
        return std::vector<OcrLine>{{colour_of(call.bytes), 0, 0, 1, 1}};
    };
    auto left = std::make_shared<RecordingResponder>();
    auto right = std::make_shared<RecordingResponder>();
    // The right request at x 150 lies in the blue half, so each reply naming its own colour shows
    // that each call read its own crop from its own path.
    dispatch_command(app, CommandCall{"ocr_region", "overlay-7", region, {}, left});
    dispatch_command(
        app, CommandCall{"ocr_region",
                         "overlay-7",
                         json{{"monitor", 7}, {"x", 150}, {"y", 0}, {"width", 20}, {"height", 20}},
                         {},
                         right});
    EXPECT_EQ(left->wait().text, R"([{"text":"red","x":0.0,"y":0.0,"w":1.0,"h":1.0}])");
    EXPECT_EQ(right->wait().text, R"([{"text":"blue","x":0.0,"y":0.0,"w":1.0,"h":1.0}])");
    auto calls = recognizer.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].path, calls[1].path);
    EXPECT_EQ(dir_entries(), std::vector<std::string>{});
}

TEST_F(OcrRegion, APlantedLinkAtTheNextNameIsNeitherFollowedNorRemoved) {
    start_capture();
    ASSERT_EQ(request(region).kind, Reply::Kind::Json);
    const std::string first = recognizer.calls().at(0).path;
    // The number is whatever sits between the prefix and the 4-character ".png", and the link is
    // planted at that number plus one.
    const std::string number = first.substr(prefix().size(), first.size() - prefix().size() - 4);
    const std::string next = prefix() + std::to_string(std::stoull(number) + 1) + ".png";
    { std::ofstream(m_dir + "/victim") << "keep me"; }
    fs::create_symlink(m_dir + "/victim", next);

    ASSERT_EQ(request(region).kind, Reply::Kind::Json);
    auto calls = recognizer.calls();
    ASSERT_EQ(calls.size(), 2u);
    // The second request must choose another name, leave the victim's content as written and leave
    // the link in place, so the folder ends up holding just the victim and the link.
    EXPECT_NE(calls[1].path, next);
    EXPECT_EQ(colour_of(calls[1].bytes), "red");
    std::ifstream victim(m_dir + "/victim");
    std::string content((std::istreambuf_iterator<char>(victim)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "keep me");
    EXPECT_TRUE(fs::is_symlink(next));
    EXPECT_EQ(dir_entries().size(), 2u);
}

} // namespace
} // namespace zorvi
