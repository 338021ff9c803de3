/*
 * Decodes the best CTC path: each step's most probable class is taken, and a run of equal
 * non-blank steps becomes one pick whose probability is the mean of that run.
 */
#include "platform/linux/ctc_greedy.h"

namespace zorvi {

std::vector<CtcPick> ctc_greedy(const float* probabilities, size_t steps, size_t classes,
                                size_t blank) {
    std::vector<CtcPick> picks;
    if (probabilities == nullptr || classes == 0) {
        return picks;
    }
    size_t previous = blank;
    float sum = 0;
    size_t counted = 0;
    for (size_t t = 0; t < steps; ++t) {
        const float* row = probabilities + t * classes;
        size_t best = 0;
        for (size_t c = 1; c < classes; ++c) {
            if (row[c] > row[best]) {
                best = c;
            }
        }
        // For example, with blank 0, steps whose best classes are 1,1,0,1 give picks (1, steps
        // 0–1) and (1, step 3), because the blank sets `previous` and the next 1 starts a new
        // pick. Ties go to the lowest class because the comparison is strict.
        if (best != blank && best == previous && !picks.empty()) {
            picks.back().last = t;
            sum += row[best];
            ++counted;
            picks.back().probability = sum / static_cast<float>(counted);
        } else if (best != blank) {
            picks.push_back({best, t, t, row[best]});
            sum = row[best];
            counted = 1;
        }
        previous = best;
    }
    return picks;
}

} // namespace zorvi
