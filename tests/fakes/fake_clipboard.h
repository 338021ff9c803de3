#pragma once

#include "platform/clipboard.h"

#include <optional>
#include <string>
#include <variant>

namespace zorvi {

// A clipboard in memory. It can be told to be unreachable or to refuse writes; a refused write
// leaves the previous contents in place, so tests see exactly what a failure changed.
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
    int opens = 0;
    int writes = 0;
    Contents contents;
};

} // namespace zorvi
