/*
 * Takes one non-interactive screenshot of the whole desktop through the Screenshot portal on the
 * session bus and hands it on as a BGRX image. grab_desktop gets the bus, calls the portal and
 * waits up to k_portal_wait, turns the returned file URI into a local path, loads that file with
 * gdk-pixbuf, deletes it, converts the pixels and calls the image user once. Every failure before
 * loading reports NoImage, and a file that cannot be decoded reports NoPixels. grab for a single
 * display always reports NoImage.
 */
#include "platform/linux/screen_portal.h"

#include "base/log.h"
#include "platform/linux/portal_request.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>

#include <vector>

namespace zorvi {
namespace {

constexpr const char* k_screenshot = "org.freedesktop.portal.Screenshot";
// A desktop may ask the user the first time a program takes a screenshot.
constexpr std::chrono::milliseconds k_portal_wait{30000};

// The picture's pixels as blue, green, red, unused, rows top first.
std::vector<uint8_t> bgrx_of(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    // Output rows are packed at width * 4 bytes, while source rows advance by the pixbuf's
    // rowstride, which may include padding past the last pixel.
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        const guint8* src = pixels + size_t(y) * size_t(stride);
        uint8_t* dst = out.data() + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            // gdk-pixbuf stores R, G, B first, so red and blue swap places here; with 4 channels
            // the alpha byte is ignored and the fourth output byte is written as 0.
            dst[x * 4] = src[x * channels + 2];
            dst[x * 4 + 1] = src[x * channels + 1];
            dst[x * 4 + 2] = src[x * channels];
            dst[x * 4 + 3] = 0;
        }
    }
    return out;
}

} // namespace

bool screenshot_portal_exists() {
    auto bus = session_bus();
    if (!bus) {
        return false;
    }
    const bool found = portal_has(*bus, k_screenshot);
    // The bus reference is dropped on this path as on every path of grab_desktop once the call is
    // done.
    g_object_unref(*bus);
    return found;
}

std::optional<GrabFailure> ScreenPortal::grab(uint32_t, const ImageUser&) {
    return GrabFailure::NoImage;
}

std::optional<GrabFailure> ScreenPortal::grab_desktop(const ImageUser& use) {
    auto bus = session_bus();
    if (!bus) {
        log_line("截图门户不可用：" + bus.error().short_text());
        return GrabFailure::NoImage;
    }
    auto response = call_portal(
        *bus, k_screenshot, "Screenshot",
        [](const char* token) {
            GVariantBuilder options;
            g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token));
            g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
            // The token comes from call_portal; interactive false asks for the picture without a
            // selection dialog, and the empty string is the parent window handle.
            return g_variant_new("(sa{sv})", "", &options);
        },
        k_portal_wait);
    g_object_unref(*bus);
    if (!response) {
        log_line("截图门户没有给出截图：" + response.error().short_text());
        return GrabFailure::NoImage;
    }
    const std::string uri = response->text("uri");
    // A portal response code other than 0 means the request was cancelled or failed; either way,
    // there is no picture to read.
    if (response->code != 0 || uri.empty()) {
        log_line("截图门户没有给出截图：回答 " + std::to_string(response->code));
        return GrabFailure::NoImage;
    }
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (path == nullptr) {
        log_line("截图门户给出的不是本机文件：" + uri);
        return GrabFailure::NoImage;
    }
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path, &error);
    // Made for this capture alone: a picture of the screen left on disk would outlive it.
    g_unlink(path);
    g_free(path);
    if (pixbuf == nullptr) {
        log_line(std::string("读取门户截图失败：") + (error != nullptr ? error->message : ""));
        if (error != nullptr) {
            g_error_free(error);
        }
        return GrabFailure::NoPixels;
    }
    const std::vector<uint8_t> bgrx = bgrx_of(pixbuf);
    const auto width = static_cast<uint32_t>(gdk_pixbuf_get_width(pixbuf));
    const auto height = static_cast<uint32_t>(gdk_pixbuf_get_height(pixbuf));
    g_object_unref(pixbuf);
    // The stride is width * 4 because bgrx_of packs its rows without padding.
    use(ScreenImage{width, height, size_t{width} * 4, bgrx});
    return std::nullopt;
}

} // namespace zorvi
