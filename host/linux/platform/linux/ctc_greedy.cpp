/*
 * Turns a matrix of per-step logits into characters by greedy CTC decoding. Each row's highest
 * class is taken, consecutive equal classes are merged into one CtcPick, and blanks are dropped.
 * Every pick records its running mean probability and the strongest `space` probability seen in
 * the blank gap before it.
 */
#include "platform/linux/ctc_greedy.h"

#include <algorithm>
#include <cmath>

namespace zorvi {
namespace {

// The softmax of a row at class `at`, with `best` the row's highest logit.
float softmax_at(const float* row, size_t classes, size_t best, size_t at) {
    double sum = 0;
    for (size_t c = 0; c < classes; ++c) {
        // Each logit is taken relative to the row's maximum, so every exponent is at most 0 and
        // cannot overflow, and the sum is at least 1.
        sum += std::exp(static_cast<double>(row[c] - row[best]));
    }
    return static_cast<float>(std::exp(static_cast<double>(row[at] - row[best])) / sum);
}

} // namespace

std::vector<CtcPick> ctc_greedy(const float* logits, size_t steps, size_t classes, size_t blank,
                                size_t space) {
    std::vector<CtcPick> picks;
    if (logits == nullptr || classes == 0) {
        return picks;
    }
    size_t previous = blank;
    float gap_space = 0;
    double sum = 0;
    size_t counted = 0;
    for (size_t t = 0; t < steps; ++t) {
        const float* row = logits + t * classes;
        size_t best = 0;
        for (size_t c = 1; c < classes; ++c) {
            if (row[c] > row[best]) {
                best = c;
            }
        }
        if (best == blank) {
            if (space < classes && !picks.empty()) {
                // Gaps are only tracked once a character exists, so blanks before the first pick
                // never count.
                gap_space = std::max(gap_space, softmax_at(row, classes, best, space));
            }
        } else {
            const float p = softmax_at(row, classes, best, best);
            // `previous` is the last step's class, blank included, so a blank between two equal
            // classes starts a new pick.
            if (best == previous && !picks.empty()) {
                picks.back().last = t;
                sum += p;
                ++counted;
            } else {
                picks.push_back({best, t, t, p, picks.empty() ? 0.0f : gap_space});
                sum = p;
                counted = 1;
            }
            gap_space = 0;
            // Running mean over the pick's steps: probabilities 0.9 and 0.7 give a sum of 1.6 over
            // 2 steps, so 0.8.
            picks.back().probability = static_cast<float>(sum / static_cast<double>(counted));
        }
        previous = best;
    }
    return picks;
}

} // namespace zorvi
