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

} // namespace zorvi
