#pragma once

#include <cstddef>
#include <vector>

namespace zorvi {

// One character of a greedy CTC reading: the class that won the time steps `first` to `last`
// (a run of one class, or several runs with only blanks between), and its mean probability
// over them.
struct CtcPick {
    size_t label = 0;
    size_t first = 0;
    size_t last = 0;
    float probability = 0;
};

// Greedy (best path) CTC decoding of `steps` rows of `classes` probabilities each, row after
// row: the most probable class of each step, runs of one class collapsed into one character,
// the blank class dropped. A class repeated with a blank between is two characters.
std::vector<CtcPick> ctc_greedy(const float* probabilities, size_t steps, size_t classes,
                                size_t blank = 0);

} // namespace zorvi
