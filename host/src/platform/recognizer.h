#pragma once

#include "base/result.h"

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

// On-device text recognition of an image file. Languages are the system's tags in order
// ("zh-Hans", "en-US"); lines come back in the engine's order.
class Recognizer {
public:
    virtual ~Recognizer() = default;
    virtual Result<std::vector<OcrLine>> recognize(const std::string& path,
                                                   const std::vector<std::string>& languages) = 0;
};

} // namespace zorvi
