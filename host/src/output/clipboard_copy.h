#pragma once

#include "base/result.h"
#include "platform/clipboard.h"

#include <cstdint>
#include <span>
#include <string>

namespace zorvi {

// Puts a PNG on the clipboard as one image that replaces its contents. Errors (the layer's or
// the decoder's reason as the cause): "解码 PNG 失败" with the clipboard untouched,
// "打开剪贴板失败" with the clipboard untouched, "写入剪贴板失败". Any thread.
Result<void> copy_png_to_clipboard(Clipboard& clipboard, std::span<const uint8_t> png);

// Puts plain text on the clipboard in place of its contents. Errors: "打开剪贴板失败" with the
// clipboard untouched, "写入剪贴板失败". Any thread.
Result<void> copy_text_to_clipboard(Clipboard& clipboard, const std::string& text);

} // namespace zorvi
