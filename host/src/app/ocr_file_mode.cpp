#include "app/ocr_file_mode.h"

#include "base/clock.h"
#include "base/log.h"
#include "base/utf8.h"
#include "ocr/recognize_text.h"

#include <cstdio>

namespace zorvi {
namespace {

// Decodes one UTF-8 character (the text is valid UTF-8 here); returns its length.
size_t decode(std::string_view s, size_t i, char32_t& cp) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    unsigned char b0 = b(0);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
    if (i + n > s.size()) {
        cp = 0xFFFD;
        return 1;
    }
    cp = b0 & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) {
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    return n;
}

// Characters that a terminal would not show as themselves: controls, and the invisible format
// and separator characters.
bool is_printable(char32_t c) {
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
    if ((c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2060 && c <= 0x206F) || (c >= 0xFFF9 && c <= 0xFFFB) ||
        (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000) {
        return false;
    }
    return true;
}

} // namespace

std::string quoted_literal(std::string_view raw) {
    std::string text = lossy_utf8(raw);
    std::string out = "\"";
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        size_t n = decode(text, i, cp);
        switch (cp) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case 0:
            out += "\\0";
            break;
        default:
            if (is_printable(cp)) {
                out.append(text, i, n);
            } else {
                char buf[16];
                std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
                out += buf;
            }
        }
        i += n;
    }
    out += '"';
    return out;
}

std::vector<std::string> ocr_report_lines(const std::vector<OcrLine>& lines, uint64_t ms) {
    std::vector<std::string> out;
    out.push_back("OCR " + std::to_string(lines.size()) + " 行，用时 " + std::to_string(ms) + "ms");
    for (const auto& line : lines) {
        char pos[80];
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
