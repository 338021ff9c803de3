/*
 * Tests how recognized words become text lines. join_words puts a blank between words except
 * between CJK characters. assemble_lines groups OcrWord boxes into visual lines, orders each line
 * left to right, splits lines at wide gaps and gives each line a box in fractions of the page. The
 * word helper builds boxes from their edges, so every gap can be read straight off the arguments.
 */
#include "ocr/line_assembly.h"

#include <gtest/gtest.h>

namespace zorvi {
namespace {

// A word `h` pixels high whose box runs from `left` to `right` at `top`.
OcrWord word(const char* text, double left, double right, double top, size_t line, double h = 20) {
    // The aggregate order is text, left, top, width, height, line, so word("a", 0, 10, 0, 1) is 10
    // wide at x 0 with the default height of 20.
    return {text, left, top, right - left, h, line};
}

std::vector<std::string> texts(const std::vector<OcrLine>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) {
        out.push_back(l.text);
    }
    return out;
}

// Between ideographs, ASCII punctuation becomes its full-width form and blanks inside a word are
// dropped, while next to Latin text both stay; Hangul keeps its blanks, and empty words add none.
TEST(JoinWords, BlanksBetweenWordsButNotBetweenCjkCharacters) {
    struct Row {
        const char* name;
        std::vector<std::string> words;
        std::string text;
    };
    const Row rows[] = {
        {"English words", {"Quarterly", "report", "for", "the"}, "Quarterly report for the"},
        {"Chinese characters read one by one",
         {"截", "图", "只", "保存", "在本机"},
         "截图只保存在本机"},
        {"Chinese punctuation", {"不会上传", "，", "结果", "。"}, "不会上传，结果。"},
        {"Chinese next to Latin and digits keeps the blank",
         {"Mixed", "中", "文", "and", "English", "123"},
         "Mixed 中文 and English 123"},
        {"kana and kanji", {"スクリーン", "ショット", "を", "保存"}, "スクリーンショットを保存"},
        {"Hangul is written with blanks", {"설정", "창에서", "단축키를"}, "설정 창에서 단축키를"},
        {"ASCII punctuation between ideographs is the full-width one",
         {"本机", ",", "不会", ":", "是", "结束", "!"},
         "本机，不会：是结束！"},
        {"ASCII punctuation next to Latin stays",
         {"MB/s,", "剩余", "x", ":", "y"},
         "MB/s, 剩余 x : y"},
        {"blanks inside a word between CJK characters go", {"截 图", "a b"}, "截图 a b"},
        {"empty words add nothing", {"", "one", "", "two"}, "one two"},
        {"nothing", {}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(join_words(row.words), row.text);
    }
}

TEST(AssembleLines, JoinsPiecesOfOneVisualLineAndKeepsColumnsApart) {
    struct Row {
        const char* name;
        std::vector<OcrWord> words;
        std::vector<std::string> lines;
    };
    // At height 20, two line heights is 40: a gap from 10 to 50 joins and a gap from 10 to 51
    // splits. Pieces spanning 0 to 20 and 11 to 31 overlap by 9, under half of 20, so they stay
    // two lines. In the Hangul row at height 16, gaps of 4 and 3 join with no blank and a gap of 9
    // adds one. The engine's line index does not decide: the log-line pieces carry three indices
    // yet form one line.
    const Row rows[] = {
        {"a log line the engine cut into three pieces, given out of order",
         {word("http://example.com/7", 300, 480, 100, 3), word("Line", 10, 50, 100, 1),
          word("01:", 56, 80, 101, 1), word("lorem", 88, 140, 102, 2),
          word("ipsum", 148, 292, 100, 2)},
         {"Line 01: lorem ipsum http://example.com/7"}},
        {"two lines of one engine block stay two lines",
         {word("first", 10, 60, 100, 1), word("second", 10, 80, 130, 2)},
         {"first", "second"}},
        {"table columns on one engine line are parted at the wide gap",
         {word("Colour", 20, 80, 50, 1), word("depth", 86, 130, 50, 1), word("24", 320, 340, 50, 1),
          word("bits", 346, 380, 50, 1)},
         {"Colour depth", "24 bits"}},
        {"columns that the engine read apart stay apart",
         {word("Name", 20, 70, 50, 1), word("Value", 320, 370, 50, 2)},
         {"Name", "Value"}},
        {"a gap of exactly two line heights is still a word gap",
         {word("a", 0, 10, 0, 1), word("b", 50, 60, 0, 2)},
         {"a b"}},
        {"one more pixel parts it", {word("a", 0, 10, 0, 1), word("b", 51, 60, 0, 2)}, {"a", "b"}},
        {"pieces that overlap by less than half the smaller height are two lines",
         {word("upper", 0, 40, 0, 1), word("lower", 44, 90, 11, 2)},
         {"upper", "lower"}},
        {"Chinese pieces of one line join without a blank",
         {word("截图", 10, 50, 10, 1), word("只保存", 52, 110, 10, 2)},
         {"截图只保存"}},
        {"Hangul syllables closer than a blank are one word; a blank's gap parts words",
         {word("스", 16, 30, 15, 1, 16), word("크", 34, 45, 15, 1, 16),
          word("린샷을", 48, 88, 14, 1, 16), word("저장", 97, 124, 14, 1, 16)},
         {"스크린샷을 저장"}},
        {"a blank word is dropped", {word(" ", 0, 10, 0, 1), word("x", 12, 20, 0, 1)}, {"x"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The first two fields are the page's width and height in pixels, 1000 by 500.
        EXPECT_EQ(texts(assemble_lines({1000, 500, row.words, {}})), row.lines);
    }
}

// Traced: x is 500/1000 = 0.5, y is 100/500 = 0.2, w is (700-500)/1000 = 0.2, and h runs from top
// 100 to the taller word's bottom at 110+30 = 140, giving 40/500 = 0.08.
TEST(AssembleLines, BoxesAreTheUnionOfTheWordsInFractionsOfThePage) {
    auto lines = assemble_lines(
        {1000, 500, {word("right", 600, 700, 110, 2, 30), word("left", 500, 580, 100, 1)}, {}});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "left right");
    EXPECT_DOUBLE_EQ(lines[0].x, 0.5);
    EXPECT_DOUBLE_EQ(lines[0].y, 0.2);
    EXPECT_DOUBLE_EQ(lines[0].w, 0.2);
    EXPECT_DOUBLE_EQ(lines[0].h, 0.08);
}

} // namespace
} // namespace zorvi
