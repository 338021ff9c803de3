// OpenCC's conversion as the line recogniser applies it to Traditional Chinese: only lines that
// show traditional writing change, and glyphs keep their places.
#include "platform/linux/traditional_chinese.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvi {
namespace {

// A line of one glyph per character (code point), 10 pixels apart.
OcrTextLine line_of(const std::vector<std::string>& characters) {
    OcrTextLine line;
    double x = 0;
    for (const auto& c : characters) {
        line.glyphs.push_back({c, x, x + 10, 0});
        x += 10;
    }
    return line;
}

std::string text_of(const OcrTextLine& line) {
    std::string out;
    for (const auto& g : line.glyphs) {
        out += g.text;
    }
    return out;
}

TEST(TraditionalChinese, OnlyLinesShowingTraditionalWritingAreConverted) {
    TraditionalChinese converter;
    ASSERT_TRUE(converter.usable()) << "OpenCC's data (libopencc-data) is missing";
    struct Row {
        const char* name;
        std::vector<std::vector<std::string>> read; // the page's lines
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        // 儲 and 數 read as 储 and 数; 與 and 據 show the line is traditional.
        {"simplified readings in a traditional line",
         {{"储", "存", "位", "置", "與", "数", "據"}},
         {"儲存位置與數據"}},
        {"the phrase decides the form", {{"頭", "发", "與", "鬍", "子"}}, {"頭髮與鬍子"}},
        {"a Simplified line stays",
         {{"储", "存", "位", "置", "和", "数", "据"}},
         {"储存位置和数据"}},
        {"Latin letters, digits and blanks keep",
         {{"版", "本", " ", "2", ".", "4", "於", "這", "里"}},
         {"版本 2.4於這裏"}},
        {"characters alike in both stay", {{"我", "們", "的", "人"}}, {"我們的人"}},
        // A table's cells: 页 and 项 alone tell nothing, the page tells Traditional.
        {"short lines of a traditional page",
         {{"项", "目"}, {"進", "度"}, {"登", "入", "页", "面"}, {"張", "偉"}, {"資", "料"}},
         {"項目", "進度", "登入頁面", "張偉", "資料"}},
        {"a Simplified line on a traditional page stays",
         {{"設", "定", "與", "說", "明"}, {"进", "度", "条"}, {"這", "裡"}},
         {"設定與說明", "进度条", "這裡"}},
        {"a Simplified page stays",
         {{"项", "目"}, {"页", "面"}, {"张", "伟"}},
         {"项目", "页面", "张伟"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<OcrTextLine> page;
        for (const auto& characters : row.read) {
            page.push_back(line_of(characters));
        }
        converter.mend(page);
        ASSERT_EQ(page.size(), row.expected.size());
        for (size_t l = 0; l < page.size(); ++l) {
            EXPECT_EQ(text_of(page[l]), row.expected[l]);
            ASSERT_EQ(page[l].glyphs.size(), row.read[l].size());
            for (size_t i = 0; i < page[l].glyphs.size(); ++i) {
                EXPECT_EQ(page[l].glyphs[i].left, 10.0 * double(i));
            }
        }
    }
}

TEST(TraditionalChinese, TellsTraditionalOnlyCharacters) {
    TraditionalChinese converter;
    ASSERT_TRUE(converter.usable());
    for (const char* c : {"數", "儲", "後", "發", "體"}) {
        EXPECT_TRUE(converter.traditional_only(c)) << c;
    }
    for (const char* c : {"数", "储", "的", "人", "a", "1", " "}) {
        EXPECT_FALSE(converter.traditional_only(c)) << c;
    }
    for (const char* c : {"数", "储", "后", "发"}) {
        EXPECT_TRUE(converter.simplified_only(c)) << c;
    }
    for (const char* c : {"數", "的", "人", "a"}) {
        EXPECT_FALSE(converter.simplified_only(c)) << c;
    }
}

} // namespace
} // namespace zorvi
