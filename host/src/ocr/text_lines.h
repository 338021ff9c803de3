#pragma once

#include "platform/recognizer.h"

#include <string>
#include <vector>

namespace zorvi {

// The text of one detected line as its glyphs spell it, with what the recogniser loses put
// back: a blank wherever the ink between two characters leaves a gap of a word space (the model
// glues some words), none where it read one across no gap, and the punctuation fitted to its
// neighbours (punctuation_fitted).
std::string line_text(const OcrTextLine& line);

// ASCII punctuation between Latin letters and digits, full-width between ideographs and kana:
// the line recogniser reads "(0, 0)" with a full-width comma and a Chinese comma as ",".
std::string punctuation_fitted(const std::string& text);

// The lines a reader sees in the detector's lines, in the engine's order (not yet reading
// order): lines whose confidence is too low to be text left out, the pieces of one visual row
// joined left to right (a blank for a word gap, a tab between the cells of a table or a label
// and its value), and the indentation of monospaced text (code, logs) restored as leading
// blanks from the left edges and the character width. Boxes become fractions of the page.
std::vector<OcrLine> assemble_text_lines(const OcrPage& page);

} // namespace zorvi
