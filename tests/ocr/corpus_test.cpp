// The program's recognisers on the corpus drawn by WebKit: one test per group, each with an
// error rate a little above the figure the benchmark holds it to.
#include "corpus.h"
#include "ocr/recognize_text.h"
#include "platform/linux/model_folder.h"
#include "platform/linux/recognizer_by_model.h"
#include "platform/linux/recognizer_opencv_dnn.h"
#include "platform/linux/recognizer_tesseract.h"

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
                             size_t merged_or_split = 0) {
        static TesseractRecognizer pages(1);
        static OpenCvDnnRecognizer line_reader(
            PpOcrFiles::in(model_folder().value_or(std::filesystem::path()) / "ppocr-v4"));
        static RecognizerByModel recognizer(pages, line_reader, k_line_model);
        size_t errors = 0, characters = 0, merged = 0, split = 0, images = 0;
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
            EXPECT_TRUE(s.line_count_exact)
                << lines.size() << " lines for " << image.expected.size() << ":" << shown;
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
    }
};

TEST_F(Corpus, UiTextAtEverySizeAndTheme) {
    expect_group("ui", 1.5, 2);
}
TEST_F(Corpus, EnglishParagraph) {
    expect_group("en-paragraph", 1.5);
}
TEST_F(Corpus, ChineseParagraphsSimplifiedAndTraditional) {
    expect_group("zh-paragraph", 4);
}
TEST_F(Corpus, ChineseEnglishAndDigitsInOneLine) {
    expect_group("mixed", 4, 2);
}
// The Chinese model leads and reads some brackets and quotes of code as CJK ones (7 %).
TEST_F(Corpus, CodeWithPunctuation) {
    expect_group("code", 10, 2);
}
TEST_F(Corpus, LogOfFortyLinesWithLinks) {
    expect_group("log", 1.5);
}
TEST_F(Corpus, TwoColumnTable) {
    expect_group("table", 1.5);
}
// Short Chinese labels of 14 px: a few characters read as look-alikes (6 %).
TEST_F(Corpus, SettingsWindow) {
    expect_group("settings", 8);
}
TEST_F(Corpus, Japanese) {
    expect_group("ja", 7);
}
TEST_F(Corpus, Korean) {
    expect_group("ko", 7);
}

} // namespace
} // namespace zorvi
