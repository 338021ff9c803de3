/*
 * Tests the text side of file-mode recognition: quoted_literal escapes text for a terminal,
 * ocr_report_lines turns recognized lines into a count line plus one line per text, and
 * run_ocr_file_mode hands one path to a recognizer and writes either that report or the error
 * through the log. A FakeRecognizer records each call's path and models and returns the lines or
 * the failure set on it. The log is caught by LogCapture or by a sink installed with set_log_sink,
 * and each logged line gets the "[zorvi] " prefix and a trailing newline.
 */
#include "app/ocr_file_mode.h"
#include "fakes/log_capture.h"

#include "base/log.h"
#include "fakes/fake_recognizer.h"

#include "ocr/recognize_text.h"

#include <gtest/gtest.h>

#include <regex>

namespace zorvi {
namespace {

TEST(QuotedLiteral, EscapesWhatATerminalWouldNotShow) {
    struct Row {
        const char* name;
        std::string text;
        std::string expected;
    };
    // The rows expect control characters and invisible code points as escapes, while printable
    // text of any script and single quotes pass through unchanged; the nul row builds its string
    // with an explicit length of 3, because a plain literal would end at the nul.
    const Row rows[] = {
        {"plain", "hi", "\"hi\""},
        {"quote", "say \"x\"", "\"say \\\"x\\\"\""},
        {"backslash", "C:\\a", "\"C:\\\\a\""},
        {"tab", "a\tb", "\"a\\tb\""},
        {"carriage return", "a\rb", "\"a\\rb\""},
        {"line feed", "a\nb", "\"a\\nb\""},
        {"nul", std::string("a\0b", 3), "\"a\\0b\""},
        {"escape character", "\x1b[0m", "\"\\u{1b}[0m\""},
        {"delete", "\x7f", "\"\\u{7f}\""},
        {"chinese unchanged", "识别文字：截图", "\"识别文字：截图\""},
        {"two-byte letter unchanged", "caf\xC3\xA9 \xDF\xBA", "\"caf\xC3\xA9 \xDF\xBA\""},
        {"byte-order mark", "\xEF\xBB\xBFx", "\"\\u{feff}x\""},
        {"line separator", "a\xE2\x80\xA8", "\"a\\u{2028}\""},
        {"private use of the last plane", "\xF4\x8F\xBF\xBD", "\"\\u{10fffd}\""},
        {"emoji unchanged", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        {"invalid bytes become the replacement character", "a\xFF", "\"a\xEF\xBF\xBD\""},
        {"single quote unchanged", "it's", "\"it's\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(quoted_literal(row.text), row.expected);
    }
}

// Only x and y are printed, rounded to two places, so 0.999 becomes 1.00 and 0.004 becomes 0.00;
// the line feed inside the second text shows as an escape, and with no lines only the count line
// is left.
TEST(OcrReport, CountLineThenOneLinePerTextWithTwoDecimals) {
    std::vector<OcrLine> lines = {
        {"hi", 0.1, 0.25, 0.2, 0.05},
        {"第一行\n第二行", 0.07, 0.5, 0.5, 0.1},
        {"edge", 0.999, 0.004, 0.001, 0.001},
    };
    EXPECT_EQ(ocr_report_lines(lines, 42), (std::vector<std::string>{
                                               "OCR 3 行，用时 42ms",
                                               "  (0.10,0.25) \"hi\"",
                                               "  (0.07,0.50) \"第一行\\n第二行\"",
                                               "  (1.00,0.00) \"edge\"",
                                           }));
    EXPECT_EQ(ocr_report_lines({}, 0), (std::vector<std::string>{"OCR 0 行，用时 0ms"}));
}

// The expected line carries the failure phrase twice before the error's own message, and the
// recognizer is still called once, with the path as given and only the line model.
TEST(OcrFileMode, FailureWritesTheRecognitionErrorAfterThePrefix) {
    FakeRecognizer recognizer;
    recognizer.fail_with =
        RecognitionError{RecognitionFailure::Unreadable, "No such file or directory"};
    LogCapture log;
    run_ocr_file_mode(recognizer, "/tmp/missing.png");
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"[zorvi] OCR 失败：OCR 失败：No such file or directory\n"});
    ASSERT_EQ(recognizer.calls().size(), 1u);
    EXPECT_EQ(recognizer.calls()[0].path, "/tmp/missing.png");
    EXPECT_EQ(recognizer.calls()[0].models, (std::vector<std::string>{k_line_model}));
}

TEST(OcrFileMode, SuccessWritesTheReportWithThePrefix) {
    FakeRecognizer recognizer;
    recognizer.lines = {{"hi", 0.1, 0.25, 0.1, 0.1}};
    LogCapture log;
    // The invalid byte in the path reaches the recognizer as the replacement character; the count
    // line is matched by a regex because its elapsed time varies.
    run_ocr_file_mode(recognizer, "/tmp/\xFF.png");
    ASSERT_EQ(recognizer.calls().size(), 1u);
    EXPECT_EQ(recognizer.calls()[0].path, "/tmp/\xEF\xBF\xBD.png");
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("\\[zorvi\\] OCR 1 行，用时 [0-9]+ms\n")))
        << lines[0];
    EXPECT_EQ(lines[1], "[zorvi]   (0.10,0.25) \"hi\"\n");
}

std::vector<std::string> run_captured(FakeRecognizer& recognizer, std::string_view path) {
    std::vector<std::string> lines;
    // The sink captures lines by reference, so it is reset with an empty function before lines
    // goes out of scope.
    set_log_sink([&](const std::string& line) { lines.push_back(line); });
    run_ocr_file_mode(recognizer, path);
    set_log_sink({});
    return lines;
}

TEST(OcrFileMode, PrintsTheLinesInReadingOrder) {
    FakeRecognizer recognizer;
    // The lower line arrives first, but the report lists the lines in order of y, and 0.604 prints
    // as 0.60.
    recognizer.lines = {{"second \"line\"", 0.5, 0.604, 0.2, 0.1}, {"hi", 0.1, 0.25, 0.2, 0.1}};
    auto lines = run_captured(recognizer, "/tmp/some.png");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("\\[zorvi\\] OCR 2 行，用时 [0-9]+ms\n")))
        << lines[0];
    EXPECT_EQ(lines[1], "[zorvi]   (0.10,0.25) \"hi\"\n");
    EXPECT_EQ(lines[2], "[zorvi]   (0.50,0.60) \"second \\\"line\\\"\"\n");
    ASSERT_EQ(recognizer.calls().size(), 1u);
    EXPECT_EQ(recognizer.calls()[0].path, "/tmp/some.png");
    EXPECT_EQ(recognizer.calls()[0].models, (std::vector<std::string>{k_line_model}));
}

TEST(OcrFileMode, AFailureIsOneLine) {
    // The empty path of an empty ZORVI_OCR_FILE names no file: nothing is read.
    FakeRecognizer recognizer;
    // An empty path fails with one line, and the recognizer is never called.
    EXPECT_EQ(run_captured(recognizer, ""),
              std::vector<std::string>{"[zorvi] OCR 失败：无效路径\n"});
    EXPECT_TRUE(recognizer.calls().empty());
}

} // namespace
} // namespace zorvi
