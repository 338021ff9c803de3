// Stand-ins for the image-output operations until that subsystem is merged; the merge deletes
// this file.
#include "output/app_actions.h"
#include "output/clipboard_copy.h"
#include "output/file_name.h"
#include "output/png.h"
#include "output/save_path.h"

#include "base/utf8.h"

#include <ctime>

namespace zorvi {

Result<void> copy_png_to_clipboard(Clipboard& clipboard, std::span<const uint8_t> png) {
    // Decoding happens before the clipboard is opened, so a body that is not a PNG returns the
    // decoder's reason and nothing is written.
    auto image = decode_png(png);
    if (!image) {
        return image.error().wrap("解码 PNG 失败");
    }
    if (auto opened = clipboard.open(); !opened) {
        return opened.error().wrap("打开剪贴板失败");
    }
    auto written = clipboard.write_image(std::move(image).value(),
                                         std::vector<uint8_t>(png.begin(), png.end()));
    if (!written) {
        return written.error().wrap("写入剪贴板失败");
    }
    return ok_result();
}

std::string default_file_name(std::chrono::system_clock::time_point now) {
    // localtime_r fills the caller's own tm rather than a shared buffer; the name is exact to the
    // second, so two calls within one second give the same name.
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[64];
    // With a four-digit year the name is 29 characters plus its terminator, well inside the
    // 64-byte buffer.
    std::strftime(buf, sizeof buf, "Zorvi_%Y-%m-%d_%H.%M.%S.png", &local);
    return buf;
}

std::optional<std::string> ask_save_path(Panels& panels, const std::string& name,
                                         const std::filesystem::path& folder) {
    // An empty path text becomes no starting folder instead of an empty string.
    std::string text = path_text(folder);
    return panels.ask_save_path(name,
                                text.empty() ? std::nullopt : std::optional<std::string>(text));
}

void activate_app(Shell& shell) {
    shell.activate_app();
}

} // namespace zorvi
