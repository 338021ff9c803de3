#include "app/ocr_file_mode.h"
#include "base/log.h"
#include "fakes/fake_recognizer.h"

#include <gtest/gtest.h>

#include <regex>

namespace zorvi {
namespace {

std::vector<std::string> run_captured(FakeRecognizer& recognizer, std::string_view path) {
    std::vector<std::string> lines;
    set_log_sink([&](const std::string& line) { lines.push_back(line); });
    run_ocr_file_mode(recognizer, path);
    set_log_sink({});
    return lines;
}

TEST(OcrFileMode, PrintsTheLinesInReadingOrder) {
    FakeRecognizer recognizer;
    recognizer.lines = {{"second \"line\"", 0.5, 0.604, 0.2, 0.1}, {"hi", 0.1, 0.25, 0.2, 0.1}};
    auto lines = run_captured(recognizer, "/tmp/some.png");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("\\[zorvi\\] OCR 2 行，用时 [0-9]+ms\n")))
        << lines[0];
    EXPECT_EQ(lines[1], "[zorvi]   (0.10,0.25) \"hi\"\n");
    EXPECT_EQ(lines[2], "[zorvi]   (0.50,0.60) \"second \\\"line\\\"\"\n");
    ASSERT_EQ(recognizer.calls().size(), 1u);
    EXPECT_EQ(recognizer.calls()[0].path, "/tmp/some.png");
    EXPECT_EQ(recognizer.calls()[0].languages, (std::vector<std::string>{"zh-Hans", "en-US"}));
}

TEST(OcrFileMode, AFailureIsOneLine) {
    FakeRecognizer recognizer;
    recognizer.fail_with = "无效路径";
    EXPECT_EQ(run_captured(recognizer, ""),
              std::vector<std::string>{"[zorvi] OCR 失败：无效路径\n"});
}

} // namespace
} // namespace zorvi
