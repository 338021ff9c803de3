/*
 * Tests the Tesseract recogniser through recognize_text, recognize_page and the ocr_region
 * command. Rendered fixtures must come back as lines with boxes, and each bad input must come back
 * as a short error text. Missing language data must fail without using up an engine, and a model
 * folder missing some models must fall back to the system's. Threads sharing engines must each get
 * their own lines. The fixture rows, the `fixtures` folder and the expected `english` and
 * `chinese` lines are shared helpers that several tests compare against through expect_lines.
 */
#include "base/worker_pool.h"
#include "commands/dispatcher.h"
#include "context/app.h"
#include "fixture_lines.h"
#include "ocr/ocr_frame_region.h"
#include "ocr/recognize_text.h"
#include "output/png.h"
#include "platform/linux/recognizer_tesseract.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zorvi {
namespace {

TEST(TesseractRecognizer, ReadsRenderedLinesWithTheirBoxesInReadingOrder) {
    // Simplified Chinese and English are the line recogniser's: without its networks the page
    // reader takes them over.
    TesseractRecognizer recognizer;
    for (const auto& row : fixture_rows()) {
        // Names the row in any failure message, so a broken fixture can be told apart from the
        // others in the loop.
        SCOPED_TRACE(row.name);
        expect_lines(recognize_text(recognizer, fixtures + "/" + row.file, row.languages),
                     row.lines);
    }
}

TEST(TesseractRecognizer, FailuresComeBackAsTexts) {
    struct Row {
        const char* name;
        std::string path;
        std::vector<std::string> languages;
        std::string error;
    };
    // mkdtemp replaces the XXXXXX in place, so tmpl becomes the folder's real path, which is
    // reused for the FIFO and for the removal at the end.
    char tmpl[] = "/tmp/zorvi-ocr-fifo-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string fifo = std::string(tmpl) + "/pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The NUL row builds its string with an explicit length of 7 so that the byte stays inside; a
    // plain literal would stop at "a".
    const Row rows[] = {
        {"empty path", "", {"en-US"}, "无效路径"},
        {"path with a NUL byte", std::string("a\0b.png", 7), {"en-US"}, "无效路径"},
        {"missing file",
         fixtures + "/missing.png",
         {"en-US"},
         "OCR 失败：No such file or directory"},
        {"a folder", fixtures, {"en-US"}, "OCR 失败：Is a directory"},
        {"a named pipe without a writer", fifo, {"en-US"}, "OCR 失败：Invalid argument"},
        {"not an image",
         fixtures + "/../tests.cmake",
         {"en-US"},
         "OCR 失败：the file is not an image that can be read"},
        {"unsupported language",
         fixtures + "/en_lines.png",
         {"en-US", "fr-FR"},
         "OCR 失败：unsupported recognition language \"fr-FR\""},
    };
    TesseractRecognizer recognizer;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto got = recognize_page(recognizer, row.path, row.languages);
        // ASSERT stops at the first row that unexpectedly succeeds, so error() below is only read
        // on a failed result.
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().short_text(), row.error);
    }
    // Runs only when every row passed, because an ASSERT failure returns early and leaves the
    // folder and the FIFO in /tmp.
    std::filesystem::remove_all(tmpl);
}

TEST(TesseractRecognizer, MissingLanguageDataIsAnErrorAndLeavesNoEngineBehind) {
    const char* old = std::getenv("TESSDATA_PREFIX");
    // A copy is kept because the pointer from getenv may no longer be valid after setenv changes
    // the variable.
    const std::string saved = old != nullptr ? old : "";
    char tmpl[] = "/tmp/zorvi-no-tessdata-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::filesystem::path empty = tmpl;
    ::setenv("TESSDATA_PREFIX", empty.c_str(), 1);
    // With one engine, the second request below can only get an engine if the failed first one
    // gave its place back.
    TesseractRecognizer recognizer(1);
    auto first = recognize_page(recognizer, fixtures + "/en_lines.png", {"en-US"});
    auto second = recognize_page(recognizer, fixtures + "/en_lines.png", {"en-US"});
    // The variable is restored before any ASSERT can return, so a failure here does not leave
    // later tests pointing at a deleted folder.
    if (old != nullptr) {
        ::setenv("TESSDATA_PREFIX", saved.c_str(), 1);
    } else {
        ::unsetenv("TESSDATA_PREFIX");
    }
    std::filesystem::remove_all(empty);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().short_text(), "OCR 失败：the language data \"eng\" cannot be loaded");
    // The failed engine gave its place back: the second request tries again and does not wait.
    ASSERT_FALSE(second);
    // With the data back, the same recogniser works.
    expect_lines(recognize_text(recognizer, fixtures + "/en_lines.png", {"en-US"}), english);
}

TEST(TesseractRecognizer, ReadsWithTheSystemModelsWhereTheFloatOnesAreMissing) {
    char tmpl[] = "/tmp/zorvi-part-tessdata-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    // A folder with only one model of the list does not cover it: the list is read with the
    // system's models, and a folder that is not there is passed over the same way.
    std::ofstream(std::string(tmpl) + "/eng.traineddata") << "not a model";
    // The list mixes a folder that does not exist, the folder holding only a fake eng model, and
    // an empty entry.
    TesseractRecognizer recognizer(1, {"/nonexistent/tessdata", tmpl, ""});
    auto got = recognize_text(recognizer, fixtures + "/zh_lines.png", {"zh-Hans", "en-US"});
    std::filesystem::remove_all(tmpl);
    ASSERT_TRUE(got) << got.error().long_text();
    std::vector<std::string> texts;
    for (const auto& line : *got) {
        texts.push_back(line.text);
    }
    // The system's models box single characters more loosely: only the texts are compared.
    EXPECT_EQ(texts,
              (std::vector<std::string>{"截图已保存到剪贴板", "文字识别已完成", "打开设置窗口"}));
}

TEST(TesseractRecognizer, ParallelRequestsOnSharedEnginesGetTheirOwnLines) {
    TesseractRecognizer recognizer(2);
    struct Outcome {
        // Starting as an error means that a thread which never assigns its result is reported as
        // "not run" rather than passing.
        Result<std::vector<OcrLine>> english = Error("not run");
        Result<std::vector<OcrLine>> chinese = Error("not run");
    };
    std::vector<Outcome> outcomes(4);
    std::vector<std::thread> threads;
    for (auto& outcome : outcomes) {
        // `outcome` refers to an element of `outcomes`, which is not resized after the threads
        // start, so the reference stays valid until the joins.
        threads.emplace_back([&] {
            outcome.english =
                recognize_text(recognizer, fixtures + "/en_lines.png", {"zh-Hans", "en-US"});
            outcome.chinese =
                recognize_text(recognizer, fixtures + "/zh_lines.png", {"zh-Hans", "en-US"});
        });
    }
    // Every thread is joined before its outcome is read, so no result is compared while it is
    // still being written.
    for (auto& t : threads) {
        t.join();
    }
    for (const auto& outcome : outcomes) {
        expect_lines(outcome.english, english);
        expect_lines(outcome.chinese, chinese);
    }
}

class PromiseResponder : public Responder {
public:
    // The promise takes one value: a second reply would make set_value throw std::future_error.
    void reply(Reply r) override { m_promise.set_value(std::move(r)); }
    // get_future may be called only once per promise, so the test takes the future right after
    // creating the responder.
    std::future<Reply> future() { return m_promise.get_future(); }

private:
    std::promise<Reply> m_promise;
};

TEST(TesseractRecognizer, AnswersOcrRegionWithBoxesRelativeToTheSelection) {
    std::ifstream in(fixtures + "/en_lines.png", std::ios::binary);
    std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    auto image = decode_png(png);
    ASSERT_TRUE(image) << image.error().long_text();

    // Declared so that the pool's workers are joined before what they use goes.
    TesseractRecognizer recognizer;
    App app;
    WorkerPool pool(1);
    app.platform.recognizer = &recognizer;
    app.pool = &pool;
    app.state.session.set(
        CaptureSession{{make_frame(Display{3, 0, 0, 640, 170}, std::move(*image))}, mono_now()});

    // The middle line of the fixture: rows 60 to 109.
    auto responder = std::make_shared<PromiseResponder>();
    auto reply = responder->future();
    dispatch_command(
        app, CommandCall{"ocr_region",
                         "overlay-3",
                         nlohmann::json{
                             {"monitor", 3}, {"x", 0}, {"y", 60}, {"width", 640}, {"height", 50}},
                         {},
                         responder});
    // The 30-second bound turns a reply that never comes into a failure instead of a hung test.
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    Reply r = reply.get();
    ASSERT_EQ(r.kind, Reply::Kind::Json) << r.text;
    auto lines = nlohmann::json::parse(r.text);
    ASSERT_EQ(lines.size(), 1u) << r.text;
    EXPECT_EQ(lines[0]["text"], "Copy the text to the clipboard");
    // Ink from x 25 and y 80 of the frame, 268 x 18 pixels: fractions of the 640 x 50 crop.
    EXPECT_NEAR(lines[0]["x"].get<double>(), 0.039, box_tolerance);
    // y = (80 − 60) / 50 = 0.4 and h = 18 / 50 = 0.36. They are checked against the looser 0.05,
    // not box_tolerance.
    EXPECT_NEAR(lines[0]["y"].get<double>(), 0.4, 0.05);
    EXPECT_NEAR(lines[0]["w"].get<double>(), 0.419, box_tolerance);
    EXPECT_NEAR(lines[0]["h"].get<double>(), 0.36, 0.05);
}

} // namespace
} // namespace zorvi
