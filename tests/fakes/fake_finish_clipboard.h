#pragma once

#include "platform/clipboard.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zorvi {

// A clipboard in memory that can be told to be unreachable or to refuse a write, and that lets a
// test look at the world at the moment of the write.
class FinishFakeClipboard : public Clipboard {
public:
    struct Image {
        RgbaImage image;
        std::vector<uint8_t> png;
    };

    Result<void> open() override {
        if (fail_open) {
            return Error(*fail_open);
        }
        return ok_result();
    }
    Result<void> write_image(RgbaImage image, std::vector<uint8_t> png) override {
        if (on_write) {
            on_write();
        }
        if (fail_write) {
            return Error(*fail_write);
        }
        images.push_back({std::move(image), std::move(png)});
        return ok_result();
    }
    Result<void> write_text(const std::string& text) override {
        texts.push_back(text);
        return ok_result();
    }

    std::optional<std::string> fail_open;
    std::optional<std::string> fail_write;
    std::function<void()> on_write;
    std::vector<Image> images;
    std::vector<std::string> texts;
};

} // namespace zorvi
