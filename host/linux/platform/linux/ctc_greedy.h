#pragma once

#include <cstddef>
#include <cstdint>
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
    // The highest probability of the `space` class over the steps between the character
    // before and this one; 0 for the first.
    float space_before = 0;
};

// Greedy (best path) CTC decoding of `steps` rows of `classes` logits each, row after row: the
// class of the highest logit at each step, runs of one class collapsed into one character, the
// blank class dropped. A class repeated with a blank between is two characters. A step's
// probability is the softmax of its row at the winning class, computed only for the steps
// that become characters, and at the steps between two characters for the class `space`
// (none when it is not a class).
std::vector<CtcPick> ctc_greedy(const float* logits, size_t steps, size_t classes, size_t blank = 0,
                                size_t space = SIZE_MAX);

} // namespace zorvi
