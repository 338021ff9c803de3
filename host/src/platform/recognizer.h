#pragma once

#include "base/result.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zorvi {

// One recognised line; the box is in fractions (0..1) of the image, origin top left.
struct OcrLine {
    std::string text;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
};

// One word as the engine read it, its box in pixels of the recognised image (origin top
// left). `line` numbers the engine's own lines in its order; the words of one line come in
// reading order.
struct OcrWord {
    std::string text;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    size_t line = 0;
};

// The words of one image and the image's size in the same pixels.
struct OcrPage {
    double width = 0;
    double height = 0;
    std::vector<OcrWord> words;
};

// On-device text recognition of an image file. Languages are the system's tags in order
// ("zh-Hans", "en-US"), the first one leading; the words come back in the engine's order.
class Recognizer {
public:
    virtual ~Recognizer() = default;
    virtual Result<OcrPage> recognize(const std::string& path,
                                      const std::vector<std::string>& languages) = 0;
};

} // namespace zorvi
