#include "ocr/reading_order.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace zorvi {
namespace {

bool on_same_text_line(const OcrLine& a, const OcrLine& b) {
    double smaller = 0;
    if (std::isnan(a.h) && std::isnan(b.h)) {
        return false;
    } else if (std::isnan(a.h)) {
        smaller = b.h;
    } else if (std::isnan(b.h)) {
        smaller = a.h;
    } else {
        smaller = a.h < b.h ? a.h : b.h;
    }
    // A NaN top makes the difference NaN, so the test is false and the pair is ordered by y,
    // where NaN compares equal to everything and keeps the engine's order.
    return std::fabs(a.y - b.y) < 0.5 * smaller;
}

} // namespace

bool reads_before(const OcrLine& a, const OcrLine& b) {
    if (on_same_text_line(a, b)) {
        return a.x < b.x;
    }
    return a.y < b.y;
}

void sort_ocr_lines(std::vector<OcrLine>& lines) {
    // Bottom-up merge sort. Each merge step compares only the heads of its two runs and moves
    // exactly one line, so any answer of the comparison gives a permutation of the input; a
    // line of the right run goes first only when it strictly reads before, which keeps ties
    // in the engine's order.
    const size_t n = lines.size();
    if (n < 2) {
        return;
    }
    std::vector<OcrLine> buffer(n);
    std::vector<OcrLine>* from = &lines;
    std::vector<OcrLine>* to = &buffer;
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = lo + width < n ? lo + width : n;
            size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            size_t i = lo;
            size_t j = mid;
            size_t k = lo;
            while (i < mid && j < hi) {
                if (reads_before((*from)[j], (*from)[i])) {
                    (*to)[k++] = std::move((*from)[j++]);
                } else {
                    (*to)[k++] = std::move((*from)[i++]);
                }
            }
            while (i < mid) {
                (*to)[k++] = std::move((*from)[i++]);
            }
            while (j < hi) {
                (*to)[k++] = std::move((*from)[j++]);
            }
        }
        std::swap(from, to);
    }
    if (from != &lines) {
        lines = std::move(*from);
    }
}

} // namespace zorvi
