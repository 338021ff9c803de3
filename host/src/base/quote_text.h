#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorvi {

// A character that a quoting form writes as a fixed escape.
struct QuoteEscape {
    char32_t c;
    std::string_view text;
};

// One way of writing a text between double quotes (a JSON string, a log line's literal, a
// desktop entry's Exec argument): the characters with an escape of their own, which of the
// others stand as themselves, and what becomes of the rest.
struct QuoteForm {
    std::span<const QuoteEscape> escapes;
    bool (*stands_as_itself)(char32_t c);
    // None: a text holding `c` cannot be written in this form at all.
    std::optional<std::string> (*escape_other)(char32_t c);
};

// `text` between double quotes in `form`, character by character. A character that stands as
// itself is copied byte for byte, so an invalid sequence (read as U+FFFD) passes unchanged when
// U+FFFD stands as itself. None when a character cannot be written.
std::optional<std::string> quote_text(std::string_view text, const QuoteForm& form);

} // namespace zorvi
