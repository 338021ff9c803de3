#pragma once

#include "platform/clipboard.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zorvi {

// A clipboard in memory. It can be told to be unreachable or to refuse writes; a refused write
// leaves the previous contents in place, so tests see exactly what a failure changed. `on_write`
// lets a test look at the world at the moment of a write.
class FakeClipboard : public Clipboard {
public:
    struct Image {
        RgbaImage image;
        std::vector<uint8_t> png;
    };
    using Contents = std::variant<std::monostate, Image, std::string>;

    Result<void> open() override;
    Result<void> write_image(RgbaImage image, std::vector<uint8_t> png) override;
    Result<void> write_text(const std::string& text) override;

    // Settings and records, public for tests.
    std::optional<std::string> fail_open;
    std::optional<std::string> fail_write;
    std::function<void()> on_write;
    int opens = 0;
    int writes = 0;
    Contents contents;
    // Every image and text written, in order.
    std::vector<Image> images;
    std::vector<std::string> texts;
};

} // namespace zorvi
