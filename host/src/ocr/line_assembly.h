#pragma once

#include "platform/recognizer.h"

#include <string>
#include <vector>

namespace zorvi {

// The lines a reader sees in the engine's words: the words of each engine line, cut where a
// gap is wider than a word gap (columns of a table), and the pieces of one visual line that
// the engine kept apart joined again in order when the gap between them is word-sized. Boxes
// become fractions of the page; the order is the engine's, not yet reading order.
std::vector<OcrLine> assemble_lines(const OcrPage& page);

// The words of one line as one text: a blank between two words, none where both sides of the
// join are CJK ideographs, kana or CJK punctuation (Hangul is written with blanks, so it keeps
// them). Blanks already inside a word between two such characters go too.
std::string join_words(const std::vector<std::string>& words);

// ASCII punctuation (, : ; ! ?) after an ideograph or kana and before another or the end as its
// full-width form, then the blanks between two CJK characters dropped.
std::string cjk_spacing_fitted(const std::string& text);

// Scripts written without blanks between words (ideographs, kana), and their punctuation.
bool is_unspaced(char32_t c);
// Ideographs and kana, without the punctuation.
bool is_cjk_letter(char32_t c);
// The first and the last character of a UTF-8 text, 0 for an empty one.
char32_t first_char(const std::string& s);
char32_t last_char(const std::string& s);

} // namespace zorvi
