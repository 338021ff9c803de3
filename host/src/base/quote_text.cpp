/*
 * Quotes a text by decoding one UTF-8 character at a time and choosing, in order, the form's fixed
 * escape, the character's raw bytes, or the form's fallback escape.
 */
#include "base/quote_text.h"

#include "base/utf8.h"

namespace zorvi {

std::optional<std::string> quote_text(std::string_view text, const QuoteForm& form) {
    std::string out = "\"";
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        const size_t n = utf8_char_at(text, i, cp);
        const QuoteEscape* escape = nullptr;
        // Fixed escapes are checked first, so a form can escape a character that stands_as_itself
        // would otherwise allow.
        for (const auto& e : form.escapes) {
            if (e.c == cp) {
                escape = &e;
                break;
            }
        }
        if (escape != nullptr) {
            out += escape->text;
        } else if (form.stands_as_itself(cp)) {
            out.append(text, i, n);
        } else if (auto other = form.escape_other(cp)) {
            out += *other;
        } else {
            // One character that cannot be written makes the whole result none; no partial text is
            // returned.
            return std::nullopt;
        }
        i += n;
    }
    out += '"';
    return out;
}

} // namespace zorvi
