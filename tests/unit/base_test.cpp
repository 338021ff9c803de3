/*
 * Checks the base helpers one table at a time: error chains and their short and long texts, lossy
 * UTF-8 repair and its matching validity test, Unicode trimming, strict single-document JSON
 * parsing, SHA-256 digests and base64. Each table row runs under SCOPED_TRACE with its name, so a
 * failure points to the case that broke.
 */
#include "base/error.h"
#include "base/json_document.h"
#include "base/sha256.h"
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace zorvi {
namespace {

// wrap builds a new outer error: short_text gives only the outermost message, long_text joins
// outer to inner with ": ", and the wrapped error keeps its own text.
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
    // A cut-off but otherwise valid prefix becomes one replacement character, while each byte of a
    // forbidden sequence becomes its own: two for the overlong pair and three for the surrogate.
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
        // Text counts as valid exactly when lossy repair leaves it unchanged.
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
    // Only one JSON value with nothing but white space around it is accepted; a NUL is allowed
    // only when escaped inside a string.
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

// Two lowercase hex digits per byte; the third char of the buffer holds snprintf's terminator.
std::string hex(std::span<const uint8_t> bytes) {
    std::string out;
    for (uint8_t b : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", b);
        out += pair;
    }
    return out;
}

// The span views the string's own bytes, so it is valid only while that string lives.
std::span<const uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(Sha256, DigestsOfTheStandardMessagesAndEachPaddingCase) {
    struct Row {
        const char* name;
        std::string message;
        const char* digest;
    };
    // 55 bytes plus the 0x80 byte plus the 8-byte length fill 64 exactly, so they need one block;
    // at 56 bytes the padding spills into a second block, and a full 64-byte message also needs a
    // whole padding block.
    const Row rows[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks of padding (56 bytes)",
         "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"the longest one-block tail (55 bytes)", std::string(55, 'a'),
         "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {"exactly one block", std::string(64, 'a'),
         "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {"many blocks", std::string(1000, 'a'),
         "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hex(sha256(bytes_of(row.message))), row.digest);
    }
}

TEST(Sha256, Base64PadsEachLengthAndScriptsAreNamedByTheirDigest) {
    struct Row {
        std::string bytes;
        const char* text;
    };
    // One input byte pads with "==", two with "=", three with none; the last row reaches the "/"
    // character.
    const Row rows[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(base64(bytes_of(row.bytes)), row.text);
    }
    // script_hash_source gives the quoted 'sha256-…' form that a policy uses to name an inline
    // script.
    EXPECT_EQ(script_hash_source("x()"), "'sha256-D6IGS8VMvCoyaR/l0h9tERrBTATY01CoPS7l6xDv0kI='");
}

} // namespace
} // namespace zorvi
