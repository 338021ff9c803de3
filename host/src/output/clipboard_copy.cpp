/*
 * Copies a PNG or plain text onto the clipboard, calling open before any write and wrapping each
 * failure's cause in a message that names the step that failed.
 */
#include "output/clipboard_copy.h"

#include "output/png.h"

#include <utility>
#include <vector>

namespace zorvi {

Result<void> copy_png_to_clipboard(Clipboard& clipboard, std::span<const uint8_t> png) {
    // Decoding comes first so that a body that is no image leaves the clipboard as it was.
    auto image = decode_png(png);
    if (!image) {
        return image.error().wrap("解码 PNG 失败");
    }
    if (auto opened = clipboard.open(); !opened) {
        return opened.error().wrap("打开剪贴板失败");
    }
    // The decoded pixels go together with an unchanged copy of the original PNG bytes, so readers
    // that ask for PNG get the source file as it was.
    auto written = clipboard.write_image(std::move(image).value(),
                                         std::vector<uint8_t>(png.begin(), png.end()));
    if (!written) {
        return written.error().wrap("写入剪贴板失败");
    }
    return ok_result();
}

Result<void> copy_text_to_clipboard(Clipboard& clipboard, const std::string& text) {
    // Text needs no decoding, so reachability is the first check and a failure there leaves the
    // clipboard untouched.
    if (auto opened = clipboard.open(); !opened) {
        return opened.error().wrap("打开剪贴板失败");
    }
    if (auto written = clipboard.write_text(text); !written) {
        return written.error().wrap("写入剪贴板失败");
    }
    return ok_result();
}

} // namespace zorvi
