#pragma once

#include "platform/recognizer.h"

#include <vector>

namespace zorvi {

// Whether a comes before b in reading order: lines whose tops are less than half the smaller
// height apart count as one text line and go left to right; all others go top to bottom.
bool reads_before(const OcrLine& a, const OcrLine& b);

// A stable sort of the lines into reading order. The same-line test is not transitive, so the
// comparison is no strict weak order; the sort still returns every line exactly once.
void sort_ocr_lines(std::vector<OcrLine>& lines);

} // namespace zorvi
