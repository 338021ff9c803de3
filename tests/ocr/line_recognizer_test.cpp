// The detector and line recogniser on the committed fixtures: the networks the build rewrote
// load and read rendered lines, load ahead when asked and give their memory back.
#include "fixture_lines.h"
#include "ocr/recognize_text.h"
#include "platform/linux/recognizer_opencv_dnn.h"
#include "proc_status.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace zorvi {
namespace {

PpOcrFiles files() {
    return PpOcrFiles::of_this_program();
}

// The detector's boxes reach about a fifth of the ink's height beyond it on either side.
constexpr double k_detector_margin = 0.4;

TEST(LineRecognizer, RewrittenNetworksReadRenderedLinesInReadingOrder) {
    OpenCvDnnRecognizer recognizer(files());
    for (const auto& row : fixture_rows()) {
        SCOPED_TRACE(row.name);
        expect_lines(recognize_text(recognizer, fixtures + "/" + row.file, row.languages),
                     row.lines, k_detector_margin);
    }
}

// Waits up to a minute for `done`.
template <typename F> bool eventually(F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

TEST(LineRecognizer, LoadsAheadAndAgainAfterGivingItsNetworksBack) {
    OpenCvDnnRecognizer recognizer(files());
    EXPECT_FALSE(recognizer.loaded());
    recognizer.prepare({k_line_model});
    EXPECT_TRUE(eventually([&] { return recognizer.loaded(); }));
    recognizer.release();
    EXPECT_FALSE(recognizer.loaded());
    // Given back while loading: the load leaves nothing behind.
    recognizer.prepare({k_line_model});
    EXPECT_TRUE(recognizer.loading());
    recognizer.release();
    EXPECT_TRUE(eventually([&] { return !recognizer.loading(); }));
    EXPECT_FALSE(recognizer.loaded());
    // And loads ahead again.
    recognizer.prepare({k_line_model});
    EXPECT_TRUE(eventually([&] { return recognizer.loaded(); }));
    recognizer.release();
    expect_lines(recognize_text(recognizer, fixtures + "/en_lines.png", {"en-US"}), english,
                 k_detector_margin);
    EXPECT_TRUE(recognizer.loaded());
}

TEST(LineRecognizer, MissingNetworksAreTheModelsError) {
    OpenCvDnnRecognizer recognizer(PpOcrFiles::in("/nonexistent"));
    auto got = recognizer.recognize(fixtures + "/en_lines.png", {k_line_model});
    auto* error = std::get_if<RecognitionError>(&got);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->failure, RecognitionFailure::ModelsMissing);
}

// Memory, not time: reading a full screen of text takes at most 250 MB more than the process
// had, and once the networks are given back the process's own (anonymous) memory is within
// 10 MB of what it was. The libraries' code the reading paged in is shared and stays mapped.
TEST(LineRecognizer, ReadingAScreenStaysWithinItsMemoryAndGivesItBack) {
    OpenCvDnnRecognizer recognizer(files());
    const long before_rss = status_kib("VmRSS:");
    const long before_anon = status_kib("RssAnon:");
    ASSERT_GT(before_rss, 0);
    // The peak from here on (writing 5 resets the process's high-water mark).
    std::ofstream("/proc/self/clear_refs") << "5";
    for (int i = 0; i < 2; ++i) {
        auto got = recognize_text(recognizer, fixtures + "/screen_1080p.png", {"en-US"});
        ASSERT_TRUE(got) << got.error().long_text();
        EXPECT_GE(got->size(), 20u);
    }
    const long peak = status_kib("VmHWM:");
    recognizer.release();
    const long after_anon = status_kib("RssAnon:");
    std::printf("peak +%ld MB, own memory after release +%ld MB\n", (peak - before_rss) / 1024,
                (after_anon - before_anon) / 1024);
    EXPECT_LE((peak - before_rss) / 1024, 250) << "MB more at the peak";
    EXPECT_LE((after_anon - before_anon) / 1024, 10) << "MB of the process's own memory left";
}

} // namespace
} // namespace zorvi
