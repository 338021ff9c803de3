// The program's recognisers on the corpus drawn by WebKit: one test per group, each with an
// error rate a little above the figure the benchmark holds it to.
#include "corpus.h"
#include "ocr/recognize_text.h"
#include "platform/linux/model_folder.h"
#include "platform/linux/recognizer_by_model.h"
#include "platform/linux/recognizer_opencv_dnn.h"
#include "platform/linux/recognizer_tesseract.h"

#include <cstdio>

#include <gtest/gtest.h>

namespace zorvi {
namespace {

class Corpus : public ::testing::Test {
protected:
    static void TearDownTestSuite() { corpus::remove_render_dir(); }

    // Reads every image of the group; checks the character error rate over the group and that
    // each image gives as many lines as it shows, with at most `merged_or_split` words run
    // together or cut apart over the group.
    static void expect_group(const std::string& group, double max_cer_percent,
                             size_t merged_or_split = 0, size_t inexact_images = 0) {
        static TesseractRecognizer pages(1);
        static OpenCvDnnRecognizer line_reader(
            PpOcrFiles::in(model_folder().value_or(std::filesystem::path()) / "ppocr-v4"));
        static RecognizerByModel recognizer(pages, line_reader, k_line_model);
        size_t errors = 0, characters = 0, merged = 0, split = 0, images = 0, inexact = 0;
        for (const auto& image : corpus::images()) {
            if (image.group != group) {
                continue;
            }
            ++images;
            SCOPED_TRACE(image.name);
            auto file = corpus::render(image, corpus::render_dir());
            auto got = recognize_text(recognizer, file.string(), image.languages);
            ASSERT_TRUE(got) << got.error().long_text();
            std::vector<std::string> lines;
            std::string shown;
            for (const auto& l : *got) {
                lines.push_back(l.text);
                shown += "\n  |" + l.text + "|";
            }
            auto s = corpus::score(lines, image.expected);
            if (!s.line_count_exact) {
                ++inexact;
                std::printf("%s: %zu lines for %zu:%s\n", image.name.c_str(), lines.size(),
                            image.expected.size(), shown.c_str());
            }
            errors += s.errors;
            characters += s.characters;
            merged += s.merged;
            split += s.split;
        }
        ASSERT_GT(images, 0u);
        EXPECT_LE(100.0 * static_cast<double>(errors) / static_cast<double>(characters),
                  max_cer_percent)
            << errors << " errors in " << characters << " characters";
        EXPECT_LE(merged + split, merged_or_split) << merged << " merged, " << split << " split";
        EXPECT_LE(inexact, inexact_images) << "images whose line count is not exact";
    }
};

// Bounds: CER with single blanks counted, in %, and the words run together or cut apart over
// the group, each a little above what the benchmark measured.
TEST_F(Corpus, UiTextAtEverySizeAndTheme) {
    expect_group("ui", 2, 24);
}
TEST_F(Corpus, EnglishParagraph) {
    expect_group("en-paragraph", 1);
}
// Traditional Chinese: the line recogniser's dictionary reads a few characters as simplified.
TEST_F(Corpus, ChineseParagraphsSimplifiedAndTraditional) {
    expect_group("zh-paragraph", 4);
}
TEST_F(Corpus, ChineseEnglishAndDigitsInOneLine) {
    expect_group("mixed", 3, 4);
}
// Indentation counts: a short line's left edge still misses a level now and then.
TEST_F(Corpus, CodeWithPunctuationAndIndentation) {
    // One closing brace of one level is not found.
    expect_group("code", 8, 2, 1);
}
TEST_F(Corpus, LogsWithLinks) {
    expect_group("log", 1);
}
TEST_F(Corpus, TablesOneRowALine) {
    expect_group("table", 2.5, 8);
}
TEST_F(Corpus, SettingsDialogsOneRowALine) {
    expect_group("settings", 1, 2);
}
TEST_F(Corpus, ChatsWithBubblesOnBothSides) {
    expect_group("chat", 1.5, 1);
}
TEST_F(Corpus, SmallText) {
    expect_group("small", 3.5, 16);
}
TEST_F(Corpus, JpegCopies) {
    expect_group("jpeg", 5, 6);
}
TEST_F(Corpus, FullScreenWithASidebar) {
    expect_group("screen", 1, 1);
}
TEST_F(Corpus, Japanese) {
    expect_group("ja", 2);
}
// Korean by Tesseract: syllables of one word now and then read apart.
TEST_F(Corpus, Korean) {
    expect_group("ko", 13, 5);
}

} // namespace
} // namespace zorvi
