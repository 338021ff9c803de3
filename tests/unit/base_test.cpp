#include "base/error.h"
#include "base/json_document.h"
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace zorvi {
namespace {

TEST(ErrorChain, ShortFormIsOutermostLongFormAppendsCauses) {
    Error inner("permission denied");
    Error mid = inner.wrap("写入剪贴板失败");
    Error outer = mid.wrap("PNG 编码失败");
    EXPECT_EQ(outer.short_text(), "PNG 编码失败");
    EXPECT_EQ(outer.long_text(), "PNG 编码失败: 写入剪贴板失败: permission denied");
    EXPECT_EQ(inner.long_text(), "permission denied");
}

TEST(LossyUtf8, InvalidSequencesBecomeReplacementCharacters) {
    struct Row {
        const char* name;
        std::string in;
        std::string out;
    };
    const Row rows[] = {
        {"ascii", "abc", "abc"},
        {"chinese kept", "截图", "截图"},
        {"lone continuation", "a\x80z", "a\xEF\xBF\xBDz"},
        {"truncated three-byte", "\xE6\x88", "\xEF\xBF\xBD"},
        {"overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"ff byte", "\xFF", "\xEF\xBF\xBD"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(lossy_utf8(row.in), row.out);
        EXPECT_EQ(is_valid_utf8(row.in), row.in == row.out);
    }
}

TEST(TrimUnicode, RemovesUnicodeWhiteSpaceOnBothEnds) {
    EXPECT_EQ(trim_unicode("  Cmd+Shift+A \t\n"), "Cmd+Shift+A");
    EXPECT_EQ(trim_unicode("\xE3\x80\x80x\xC2\xA0"), "x"); // ideographic space, no-break space
    EXPECT_EQ(trim_unicode("   "), "");
    EXPECT_EQ(trim_unicode("a b"), "a b");
}

TEST(JsonDocument, OneDocumentWithOnlyWhiteSpaceAroundIt) {
    using namespace std::string_literals;
    struct Row {
        const char* name;
        std::string text;
        std::optional<nlohmann::json> expected;
    };
    const Row rows[] = {
        {"object", R"({"n":1})", nlohmann::json{{"n", 1}}},
        {"white space around", " \n\t{\"n\":1}\r\n ", nlohmann::json{{"n", 1}}},
        {"escaped NUL in a string", R"({"s":"a\u0000b"})", nlohmann::json{{"s", "a\0b"s}}},
        {"trailing text", R"({"n":1} x)", std::nullopt},
        // The parser stops at a NUL as at the end of the text: the rule must still hold.
        {"NUL and more text", "{\"n\":1}\0junk"s, std::nullopt},
        {"NUL alone after", "{\"n\":1}\0"s, std::nullopt},
        {"NUL before", "\0{\"n\":1}"s, std::nullopt},
        {"raw NUL in a string", "{\"s\":\"a\0b\"}"s, std::nullopt},
        {"empty", "", std::nullopt},
        {"two documents", "1 2", std::nullopt},
        {"truncated", R"({"n":)", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parse_json_document(row.text), row.expected);
    }
}

} // namespace
} // namespace zorvi
