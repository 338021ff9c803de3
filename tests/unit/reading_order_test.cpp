/*
 * Checks how OCR lines are put into reading order and how recognition is driven through a fake
 * engine. sort_ocr_lines is checked against a table of rules. Lines whose tops are less than half
 * the smaller height apart share a text line and go left to right by x. Otherwise the higher top
 * goes first, and ties keep the engine's order. The cyclic and staircase inputs only check that
 * every line survives exactly once. recognition_languages, recognize_text, recognize_page and
 * page_models are then checked through FakeRecognizer, whose recorded calls show which models the
 * engine was asked for and that refused input never reaches it.
 */
#include "fakes/fake_recognizer.h"
#include "ocr/reading_order.h"
#include "ocr/recognize_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace zorvi {
namespace {

// A quiet NaN for the rows that check how a height or a top that is not a number is handled by the
// comparison.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

OcrLine line(const char* text, double x, double y, double h) {
    return {text, x, y, 0.2, h};
}

// Reduces lines to their texts so an order can be compared as a plain list of strings.
std::vector<std::string> texts(const std::vector<OcrLine>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) {
        out.push_back(l.text);
    }
    return out;
}

// Each row gives lines in engine order and expects texts in reading order. In the exact-half row
// the tops differ by 0.25 and the smaller height is 0.5, whose half is 0.25, so the two are not on
// one text line and upper-right comes first by top. In the next row the gap is 0.24, under 0.25,
// so x decides and left comes first.
TEST(SortOcrLines, ReadingOrderRules) {
    struct Row {
        const char* name;
        std::vector<OcrLine> in;
        std::vector<std::string> out;
    };
    const Row rows[] = {
        {"paragraph top to bottom",
         {line("third", 0.1, 0.5, 0.1), line("first", 0.1, 0.1, 0.1),
          line("second", 0.1, 0.3, 0.1)},
         {"first", "second", "third"}},
        {"one text line left to right, the right word a little higher",
         {line("right", 0.6, 0.30, 0.1), line("left", 0.1, 0.34, 0.1)},
         {"left", "right"}},
        {"tops exactly half the smaller height apart go by top",
         {line("lower-left", 0.1, 0.5, 0.5), line("upper-right", 0.6, 0.25, 1.0)},
         {"upper-right", "lower-left"}},
        {"tops just under half the smaller height apart share a line",
         {line("right", 0.6, 0.26, 0.5), line("left", 0.1, 0.5, 0.5)},
         {"left", "right"}},
        {"one height not a number: the other height decides",
         {line("right", 0.6, 0.30, nan), line("left", 0.1, 0.34, 0.1)},
         {"left", "right"}},
        {"the other height not a number: the first height decides",
         {line("right", 0.6, 0.30, 0.1), line("left", 0.1, 0.34, nan)},
         {"left", "right"}},
        {"both heights not a number: ordered by top",
         {line("lower-left", 0.1, 0.34, nan), line("upper-right", 0.6, 0.30, nan)},
         {"upper-right", "lower-left"}},
        {"equal x on one text line keeps the engine's order",
         {line("b", 0.1, 0.31, 0.1), line("a", 0.1, 0.30, 0.1)},
         {"b", "a"}},
        {"equal tops on different heights keep the engine's order",
         {line("b", 0.5, 0.3, 0.0), line("a", 0.1, 0.3, 0.0)},
         {"b", "a"}},
        {"a top that is not a number compares equal and stays put",
         {line("middle", 0.1, nan, 0.1), line("top", 0.1, 0.1, 0.1), line("bottom", 0.1, 0.9, 0.1)},
         {"middle", "top", "bottom"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // sort_ocr_lines works in place and the rows are const, so each row sorts its own copy.
        auto lines = row.in;
        sort_ocr_lines(lines);
        EXPECT_EQ(texts(lines), row.out);
    }
}

// A comparison with a cycle has no single true order, so only the set of texts is checked: the
// sort must neither drop nor duplicate a line whatever order it settles on.
TEST(SortOcrLines, NonTransitiveChainsReturnEveryLineOnce) {
    // a-b and b-c share a text line (b before a, c before b by x) but a-c does not (a before c
    // by top): the comparison has a cycle.
    std::vector<OcrLine> cycle = {line("a", 0.9, 0.00, 0.1), line("b", 0.5, 0.04, 0.1),
                                  line("c", 0.1, 0.08, 0.1)};
    sort_ocr_lines(cycle);
    auto got = texts(cycle);
    // Sorting the texts discards the order, leaving the check that each of a, b and c comes back
    // exactly once.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c"}));

    // A long staircase: every line within half a height of the next, x falling as y rises.
    std::vector<OcrLine> stairs;
    std::vector<std::string> names;
    // Line i has top i*0.003, x 1.0 - i*0.003 and height 0.010 to 0.016. Neighbours are therefore
    // 0.003 apart, under half of even the smallest height, 0.005, so each pair shares a text line
    // and is ordered by x, the opposite way from their tops; across 300 lines this builds long
    // chains of such conflicts.
    for (int i = 0; i < 300; ++i) {
        names.push_back("s" + std::to_string(i));
        stairs.push_back({names.back(), 1.0 - i * 0.003, i * 0.003, 0.2, 0.01 + (i % 7) * 0.001});
    }
    sort_ocr_lines(stairs);
    got = texts(stairs);
    std::sort(got.begin(), got.end());
    // Both lists are sorted so that only membership and count are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(got, names);
}

// The configured value is matched exactly. Only en gives English alone; ja, ko, zh-Hant and
// zh-Hans give their language followed by en-US. Anything else, including upper case, a bare zh,
// an empty value or a trailing blank, falls back to Simplified Chinese then English.
TEST(RecognitionLanguages, ChosenByExactConfiguredValue) {
    struct Row {
        const char* ocr_lang;
        std::vector<std::string> languages;
    };
    const Row rows[] = {
        {"en", {"en-US"}},
        {"ja", {"ja-JP", "en-US"}},
        {"ko", {"ko-KR", "en-US"}},
        {"zh-Hant", {"zh-Hant", "en-US"}},
        {"zh-Hans", {"zh-Hans", "en-US"}},
        {"JA", {"zh-Hans", "en-US"}},
        {"zh", {"zh-Hans", "en-US"}},
        {"", {"zh-Hans", "en-US"}},
        {"en ", {"zh-Hans", "en-US"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ocr_lang);
        EXPECT_EQ(recognition_languages(row.ocr_lang), row.languages);
    }
}

// On success the fake's lines come back in reading order rather than engine order; a failure set
// on the fake comes back as the error, worded by its kind behind the fixed failure prefix.
TEST(RecognizeText, SortsTheEngineLinesAndPassesErrorsOn) {
    FakeRecognizer fake;
    fake.lines = {line("second", 0.1, 0.6, 0.1), line("first", 0.1, 0.2, 0.1)};
    auto lines = recognize_text(fake, "/tmp/x.png", {"en-US"});
    ASSERT_TRUE(lines);
    EXPECT_EQ(texts(*lines), (std::vector<std::string>{"first", "second"}));

    // The detail is empty because EngineFailed gets a fixed wording, not the detail text.
    fake.fail_with = RecognitionError{RecognitionFailure::EngineFailed, ""};
    auto failed = recognize_text(fake, "/tmp/x.png", {"en-US"});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().short_text(), "OCR 失败：the engine could not recognise the image");
}

// Each RecognitionFailure kind has its own wording. Only Unreadable shows the detail given with
// it. ModelsMissing names the page reader's models joined by a plus sign.
TEST(RecognizeText, EachFailureOfTheEngineIsWordedForTheUser) {
    struct Row {
        const char* name;
        RecognitionError error;
        std::string text;
    };
    const Row rows[] = {
        {"unreadable file",
         {RecognitionFailure::Unreadable, "Is a directory"},
         "OCR 失败：Is a directory"},
        {"not an image",
         {RecognitionFailure::NotAnImage, ""},
         "OCR 失败：the file is not an image that can be read"},
        {"not convertible",
         {RecognitionFailure::NotConvertible, ""},
         "OCR 失败：the image cannot be converted to grey"},
        {"models missing",
         {RecognitionFailure::ModelsMissing, ""},
         "OCR 失败：the language data \"chi_tra+eng\" cannot be loaded"},
        {"engine failed",
         {RecognitionFailure::EngineFailed, ""},
         "OCR 失败：the engine could not recognise the image"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeRecognizer fake;
        fake.fail_with = row.error;
        // recognize_page rather than recognize_text: after ModelsMissing it tries again with the
        // page models, which is where the chi_tra+eng in the models-missing row comes from.
        auto failed = recognize_page(fake, "/tmp/x.png", {"zh-Hant", "en-US"});
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().short_text(), row.text);
    }
}

// For the Chinese and English rows the engine is first asked for the line model, with chi_tra
// added when Traditional Chinese is in the list. The Japanese and Korean rows ask for their page
// models directly. page_models maps each language to its page reader's model in list order, keeps
// one of each repeat and gives eng for an empty list.
TEST(RecognizeText, LanguagesBecomeTheEnginesModelsOrAreRefusedBeforeAnythingIsRead) {
    // The engine is asked for `asked`; `pages` are the page reader's models of the list.
    const std::vector<std::string> line_model = {k_line_model};
    struct Row {
        const char* name;
        std::vector<std::string> languages;
        std::vector<std::string> asked;
        std::vector<std::string> pages;
    };
    const Row rows[] = {
        {"Simplified Chinese leads", {"zh-Hans", "en-US"}, line_model, {"chi_sim", "eng"}},
        {"Traditional Chinese",
         {"zh-Hant", "en-US"},
         {k_line_model, "chi_tra"},
         {"chi_tra", "eng"}},
        {"Traditional Chinese after Simplified",
         {"zh-Hans", "zh-Hant"},
         {k_line_model, "chi_tra"},
         {"chi_sim", "chi_tra"}},
        {"Japanese", {"ja-JP", "en-US"}, {"jpn", "eng"}, {"jpn", "eng"}},
        {"Korean", {"ko-KR", "en-US"}, {"kor", "eng"}, {"kor", "eng"}},
        {"English first", {"en-US", "zh-Hans"}, line_model, {"eng", "chi_sim"}},
        {"repeats once", {"en-US", "en-US"}, line_model, {"eng"}},
        {"none is English", {}, line_model, {"eng"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeRecognizer fake;
        // Exactly one call per row: when the fake succeeds there is no second attempt.
        ASSERT_TRUE(recognize_page(fake, "/tmp/x.png", row.languages));
        ASSERT_EQ(fake.calls().size(), 1u);
        EXPECT_EQ(fake.calls()[0].models, row.asked);
        auto pages = page_models(row.languages);
        ASSERT_TRUE(pages);
        EXPECT_EQ(*pages, row.pages);
    }
    {
        SCOPED_TRACE("without the line recogniser's networks the page reader reads");
        FakeRecognizer fake;
        fake.fail_with = RecognitionError{RecognitionFailure::ModelsMissing, ""};
        // When the line model is missing, a second call follows with the page models, and the
        // error reported is the one from that second attempt.
        auto failed = recognize_page(fake, "/tmp/x.png", {"zh-Hans", "en-US"});
        ASSERT_EQ(fake.calls().size(), 2u);
        EXPECT_EQ(fake.calls()[0].models, line_model);
        EXPECT_EQ(fake.calls()[1].models, (std::vector<std::string>{"chi_sim", "eng"}));
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().short_text(),
                  "OCR 失败：the language data \"chi_sim+eng\" cannot be loaded");
        // The second attempt keeps Traditional Chinese, so zh-Hant falls back to chi_tra with eng.
        FakeRecognizer traditional;
        traditional.fail_with = RecognitionError{RecognitionFailure::ModelsMissing, ""};
        (void)recognize_page(traditional, "/tmp/x.png", {"zh-Hant", "en-US"});
        ASSERT_EQ(traditional.calls().size(), 2u);
        EXPECT_EQ(traditional.calls()[1].models, (std::vector<std::string>{"chi_tra", "eng"}));
    }
    struct Refused {
        const char* name;
        std::string path;
        std::vector<std::string> languages;
        std::string text;
    };
    // Each of these is refused before the engine is called, as the fake's empty call list shows.
    // An empty path and one holding a NUL byte give the invalid-path message, and an unsupported
    // language is named in the error. The NUL row passes its length so the string keeps the byte
    // instead of ending at it.
    const Refused refused[] = {
        {"empty path", "", {"en-US"}, "无效路径"},
        {"path with a NUL byte", std::string("a\0b.png", 7), {"en-US"}, "无效路径"},
        {"unsupported language",
         "/tmp/x.png",
         {"en-US", "fr-FR"},
         "OCR 失败：unsupported recognition language \"fr-FR\""},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        FakeRecognizer fake;
        auto got = recognize_page(fake, row.path, row.languages);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().short_text(), row.text);
        EXPECT_TRUE(fake.calls().empty());
    }
}

} // namespace
} // namespace zorvi
