// Line assembly of the detector and line recogniser's output: word blanks from the ink, the
// punctuation that fits its neighbours, rows of cells on one line and indentation.
#include "ocr/text_lines.h"

#include <gtest/gtest.h>

namespace zorvi {
namespace {

// A line of 16 px text: each character 6 px of ink in an 8 px cell starting at `left`, a blank
// for each " " in `ink` (a character with no ink), the glyphs as the recogniser read `read`
// (its blanks as " " glyphs). The box is 22 px high, as the detector makes it at 16 px.
OcrTextLine line_of(const std::string& ink, const std::string& read, double left = 10,
                    double top = 0) {
    OcrTextLine line;
    line.x = left - 4;
    line.y = top;
    line.w = 8.0 * static_cast<double>(ink.size()) + 8;
    line.h = 22;
    line.ink_top = top + 5;
    line.ink_bottom = top + 17;
    line.score = 0.95;
    // Blanks: before the first character, between cells (2 px), over blank cells, after.
    double x = line.x;
    for (size_t i = 0; i < ink.size(); ++i) {
        const double cell = left + 8.0 * static_cast<double>(i);
        if (ink[i] == ' ') {
            continue;
        }
        line.blanks.push_back({x, cell});
        x = cell + 6;
    }
    line.blanks.push_back({x, line.x + line.w});
    // Glyphs of `read` at the cells of the ink's characters, in order; a model blank sits at
    // the next cell.
    size_t cell = 0;
    for (char c : read) {
        while (cell < ink.size() && ink[cell] == ' ' && c != ' ') {
            ++cell;
        }
        const double at = left + 8.0 * static_cast<double>(cell);
        line.glyphs.push_back({std::string(1, c), at + 1, at + 5});
        if (c != ' ') {
            ++cell;
        }
    }
    return line;
}

TEST(TextLines, WordBlanksComeFromTheInk) {
    struct Row {
        const char* name;
        std::string ink;
        std::string read;
        std::string text;
    };
    const Row rows[] = {
        {"read as it stands", "save the file", "save the file", "save the file"},
        {"a blank the model missed", "save the file", "save thefile", "save the file"},
        {"all blanks missed", "Copy the text", "Copythetext", "Copy the text"},
        {"no blank where the ink has none", "clipboard", "clip board", "clipboard"},
        {"two blank cells are one blank", "a  b", "ab", "a b"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(line_text(line_of(row.ink, row.read)), row.text);
    }
}

// At 11-12 px a word space leaves no more ink gap than the letters of a word (2 px here, in an
// 18 px box) and the recogniser reads none; how strongly it saw one between two characters
// decides, unless the ink leaves no gap at all.
TEST(TextLines, WordBlanksTheRecogniserSawButDidNotRead) {
    struct Row {
        const char* name;
        double space_before_c;
        bool touching;
        std::string text;
    };
    const Row rows[] = {
        {"seen", 0.3, false, "ab cd"},
        {"seen faintly", 0.09, false, "ab cd"},
        {"as between letters", 0.02, false, "abcd"},
        {"seen where the letters touch", 0.3, true, "abcd"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OcrTextLine line = line_of("abcd", "abcd");
        line.h = 18;
        line.glyphs[2].space_before = row.space_before_c;
        if (row.touching) {
            // No blank between "b" and "c".
            line.blanks.erase(line.blanks.begin() + 2);
        }
        EXPECT_EQ(line_text(line), row.text);
    }
}

TEST(TextLines, PunctuationFitsItsNeighbours) {
    struct Row {
        const char* name;
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        {"full-width comma between digits", "(0，0)", "(0,0)"},
        {"full-width brackets around Latin", "（Ctrl+C）", "(Ctrl+C)"},
        {"full-width colon after a Latin word", "Error：404", "Error:404"},
        {"multiplication sign between digits", "1920 × 1080", "1920 x 1080"},
        {"a monospaced zero read as a theta", "x == y ? θ : -1", "x == y ? 0 : -1"},
        {"Chinese comma stays between ideographs", "本机，不会", "本机，不会"},
        {"ASCII comma between ideographs widens", "本机,不会", "本机，不会"},
        {"full-width colon after an ideograph stays", "语言：English", "语言：English"},
        {"blank between ideographs goes", "截图 已保存", "截图已保存"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(punctuation_fitted(row.in), row.out);
    }
}

std::vector<std::string> texts(const std::vector<OcrLine>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) {
        out.push_back(l.text);
    }
    return out;
}

OcrPage page_of(std::vector<OcrTextLine> lines) {
    OcrPage page;
    page.width = 800;
    page.height = 600;
    page.lines = std::move(lines);
    return page;
}

TEST(TextLines, CellsOfARowAreOneLineInOrder) {
    // A label at the left and its value 200 px to the right, detected first.
    auto page = page_of({line_of("English", "English", 210), line_of("Language", "Language", 10)});
    auto lines = assemble_text_lines(page);
    ASSERT_EQ(texts(lines), (std::vector<std::string>{"Language\tEnglish"}));
    EXPECT_NEAR(lines[0].x, 6.0 / 800, 1e-9);
    EXPECT_NEAR(lines[0].w, (210 - 4 + 64 - 6) / 800.0, 1e-9);
    // Two pieces a word gap apart are one line with a blank.
    page = page_of({line_of("the file", "the file", 74), line_of("Save to", "Save to", 10)});
    EXPECT_EQ(texts(assemble_text_lines(page)), (std::vector<std::string>{"Save to the file"}));
}

TEST(TextLines, RowsFurtherDownAreLinesOfTheirOwn) {
    auto page =
        page_of({line_of("first line", "first line", 10, 0),
                 line_of("second line", "second line", 10, 24), line_of("faint", "faint", 10, 48)});
    page.lines[2].score = 0.3; // an icon read as text
    EXPECT_EQ(texts(assemble_text_lines(page)),
              (std::vector<std::string>{"first line", "second line"}));
}

TEST(TextLines, MonospacedRowsKeepTheirIndentation) {
    // Code in 8 px cells: the rows start 0, 4, 8 and 4 cells in; the short "}" too.
    auto page = page_of({line_of("if (ready) {", "if (ready) {", 10, 0),
                         line_of("for (x : xs) {", "for (x : xs) {", 42, 24),
                         line_of("run(x);", "run(x);", 74, 48), line_of("}", "}", 42, 72),
                         line_of("return done;", "return done;", 10, 96)});
    EXPECT_EQ(texts(assemble_text_lines(page)),
              (std::vector<std::string>{"if (ready) {", "    for (x : xs) {", "        run(x);",
                                        "    }", "return done;"}));
}

TEST(TextLines, IndentationAlsoForRowsOfAnotherHeight) {
    // Rows without descenders have less ink than the others of their font; "for" and
    // "continue" still take their four and eight cells.
    auto short_ink = [](OcrTextLine line) {
        line.ink_bottom -= 3;
        return line;
    };
    auto page = page_of({line_of("def read(path):", "def read(path):", 10, 0),
                         line_of("with open(path) as f:", "with open(path) as f:", 42, 24),
                         short_ink(line_of("for line in f:", "for line in f:", 74, 48)),
                         short_ink(line_of("continue", "continue", 106, 72)),
                         line_of("return {path: 1}", "return {path: 1}", 42, 96)});
    EXPECT_EQ(texts(assemble_text_lines(page)),
              (std::vector<std::string>{"def read(path):", "    with open(path) as f:",
                                        "        for line in f:", "            continue",
                                        "    return {path: 1}"}));
}

// Proportional text: each letter as wide as its code says (3 to 7 px) and 2 px apart, so that
// rows of the same letters agree on the width per character but not on a grid.
OcrTextLine proportional_line(const std::string& text, double left, double top) {
    OcrTextLine line = line_of(text, text, left, top);
    line.blanks.clear();
    line.glyphs.clear();
    double x = left;
    line.blanks.push_back({line.x, x});
    for (char c : text) {
        const double w = c == ' ' ? 5 : 3 + (c * 7) % 5;
        if (c != ' ') {
            line.glyphs.push_back({std::string(1, c), x, x + w});
            line.blanks.push_back({x + w, x + w + 2});
        } else {
            line.blanks.back().to = x + w + 2;
        }
        x += w + 2;
    }
    line.w = x + 4 - line.x;
    line.blanks.back().to = line.x + line.w;
    return line;
}

TEST(TextLines, ProportionalRowsGetNoIndentation) {
    // The third row starts as far right as four of its average letters.
    auto a = proportional_line("release notes read", 10, 0);
    auto b = proportional_line("read notes release", 10, 24);
    const double average = (a.w - 8) / 18;
    auto c = proportional_line("notes read release", 10 + 4 * average, 48);
    EXPECT_EQ(texts(assemble_text_lines(page_of({a, b, c}))),
              (std::vector<std::string>{"release notes read", "read notes release",
                                        "notes read release"}));
}

TEST(TextLines, TextOfVaryingWidthsGetsNoIndentation) {
    // A chat: the other side's bubble far right; rows whose widths per character differ.
    auto left = line_of("See you at three", "See you at three", 10, 0);
    auto right = line_of("Yes, fine by me", "Yes, fine by me", 400, 40);
    right.w *= 1.3;
    right.blanks.back().to = right.x + right.w;
    for (auto& b : right.blanks) {
        b.from = right.x + (b.from - right.x) * 1.3;
        b.to = right.x + (b.to - right.x) * 1.3;
    }
    for (auto& g : right.glyphs) {
        g.left = right.x + (g.left - right.x) * 1.3;
        g.right = right.x + (g.right - right.x) * 1.3;
    }
    EXPECT_EQ(texts(assemble_text_lines(page_of({left, right}))),
              (std::vector<std::string>{"See you at three", "Yes, fine by me"}));
}

} // namespace
} // namespace zorvi
