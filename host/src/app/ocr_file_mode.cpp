/*
 * Produces the report of the window-less mode. run_ocr_file_mode times one recognition of the
 * file. On failure it logs a single line. Otherwise ocr_report_lines builds a header with the line
 * count and the milliseconds, then one line per recognised text with its position and the text as
 * quoted_literal renders it. is_printable decides which characters quoted_literal escapes.
 */
#include "app/ocr_file_mode.h"

#include "base/clock.h"
#include "base/log.h"
#include "base/quote_text.h"
#include "base/utf8.h"
#include "ocr/recognize_text.h"

#include <cstdio>

namespace zorvi {
namespace {

// Characters that a terminal would not show as themselves: controls, and the invisible format
// and separator characters.
bool is_printable(char32_t c) {
    // C0 controls below the space, then DEL and the C1 range 0x7F to 0x9F.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
        return false;
    }
    switch (c) {
    case 0xAD:
    case 0x061C:
    case 0x180E:
    case 0x2028:
    case 0x2029:
    case 0xFEFF:
        return false;
    default:
        break;
    }
    // Zero-width and direction marks, joiners and invisible operators, interlinear annotation
    // marks, the private-use area, and everything from plane 15 up.
    if ((c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2060 && c <= 0x206F) || (c >= 0xFFF9 && c <= 0xFFFB) ||
        (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000) {
        return false;
    }
    return true;
}

} // namespace

std::string quoted_literal(std::string_view raw) {
    static constexpr QuoteEscape escapes[] = {
        {'"', "\\\""}, {'\\', "\\\\"}, {'\t', "\\t"}, {'\r', "\\r"}, {'\n', "\\n"}, {0, "\\0"},
    };
    static constexpr QuoteForm literal = {
        escapes,
        is_printable,
        [](char32_t c) -> std::optional<std::string> {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
            return std::string(buf);
        },
    };
    // lossy_utf8 turns the raw bytes into valid UTF-8 before quoting.
    return *quote_text(lossy_utf8(raw), literal);
}

std::vector<std::string> ocr_report_lines(const std::vector<OcrLine>& lines, uint64_t ms) {
    std::vector<std::string> out;
    out.push_back("OCR " + std::to_string(lines.size()) + " 行，用时 " + std::to_string(ms) + "ms");
    for (const auto& line : lines) {
        char pos[80];
        // Two decimals each: x 0.5 and y 12 give "  (0.50,12.00) ", then the quoted text.
        std::snprintf(pos, sizeof pos, "  (%.2f,%.2f) ", line.x, line.y);
        out.push_back(pos + quoted_literal(line.text));
    }
    return out;
}

void run_ocr_file_mode(Recognizer& recognizer, std::string_view raw_path) {
    MonoTime start = mono_now();
    std::string path = lossy_utf8(raw_path);
    auto result = recognize_text(recognizer, path, {"zh-Hans", "en-US"});
    uint64_t ms = elapsed_ms(start);
    if (!result) {
        log_line("OCR 失败：" + result.error().short_text());
        return;
    }
    for (const auto& line : ocr_report_lines(*result, ms)) {
        log_line(line);
    }
}

} // namespace zorvi
