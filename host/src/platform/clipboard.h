#pragma once

#include "base/result.h"
#include "base/rgba_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zorvi {

// The system clipboard. Every write replaces all that the clipboard held before, and what we
// wrote stays on offer for as long as the program runs. Any thread may call it; off the main
// thread a call waits until the main thread has carried it out.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Whether the clipboard can be reached at all; the error is the system's reason.
    virtual Result<void> open() = 0;
    // One image: 8-bit straight RGBA pixels and the PNG they were decoded from, which is offered
    // unchanged to readers that ask for PNG. The error is the system's reason for a refusal.
    virtual Result<void> write_image(RgbaImage image, std::vector<uint8_t> png) = 0;
    // Plain text (UTF-8). The error is the system's reason for a refusal.
    virtual Result<void> write_text(const std::string& text) = 0;
};

} // namespace zorvi
