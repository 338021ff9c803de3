#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace zorvi {

// A display's bounds as the system gives them: global points, origin at the top-left corner of
// the main display, y growing downwards. Not rounded.
struct ScreenBounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// Bounds in points from a display's device pixels and the window scale (device pixels per point),
// the way a system with scaled displays reports them. A scale that is not a positive finite
// number counts as 1.
inline ScreenBounds bounds_in_points(double x, double y, double width, double height,
                                     double scale) {
    const double s = scale > 0 && scale < 1e300 ? scale : 1.0;
    return ScreenBounds{x / s, y / s, width / s, height / s};
}

// One answer of a display-list query: `code` 0 and the identifiers, or the system's non-zero
// failure code.
struct DisplayIdList {
    int32_t code = 0;
    std::vector<uint32_t> ids;
};

// A grabbed display image: `height` rows of `stride` bytes each (at least width × 4 when the
// system keeps its promise), each pixel four bytes blue, green, red, unused. The last row may
// end right after its pixels, so `bytes` can be shorter than stride × height; its length is
// never trusted. The bytes belong to the screen and stay valid only while the image is being
// handed out.
struct ScreenImage {
    uint32_t width = 0;
    uint32_t height = 0;
    size_t stride = 0;
    std::span<const uint8_t> bytes;
};

enum class GrabFailure {
    // The system made no image of the display.
    NoImage,
    // It made one, but its pixel bytes could not be read in the layout above.
    NoPixels,
};

using ImageUser = std::function<void(const ScreenImage& image)>;

// The displays and their pixels. Every call may come from any thread; capture uses the main
// thread. Lists hold the main display first, then the others in the system's order.
class Screen {
public:
    virtual ~Screen() = default;

    // The main display's identifier, 0 when there is none.
    virtual uint32_t main_display() = 0;
    // Displays that show something now, at most `max`.
    virtual DisplayIdList active_displays(uint32_t max) = 0;
    // Displays attached, whether or not they show something, at most `max`.
    virtual DisplayIdList online_displays(uint32_t max) = 0;
    // All zero for an identifier the system does not know.
    virtual ScreenBounds display_bounds(uint32_t id) = 0;
    // Grabs the current image of the whole display and hands it to `use` before returning.
    // Nothing is handed out on a failure.
    virtual std::optional<GrabFailure> grab(uint32_t id, const ImageUser& use) = 0;

    // Whether this screen hands out one picture of the whole desktop instead of one per display
    // (a screenshot service that knows no displays). The core then cuts the picture itself.
    virtual bool grabs_whole_desktop() { return false; }
    // Takes that picture and hands it to `use` before returning: the box around every display,
    // at a density of the system's choosing, in the layout of ScreenImage. Nothing is handed out
    // on a failure.
    virtual std::optional<GrabFailure> grab_desktop(const ImageUser& use) {
        (void)use;
        return GrabFailure::NoImage;
    }

    // Whether the program may read other programs' pixels. Asking never shows anything.
    virtual bool has_capture_access() = 0;
    // Asks the user for that permission where the system has such a question. The settings
    // page of the permission is the opener's (Opener::open_privacy_pane).
    virtual void request_capture_access() = 0;
};

} // namespace zorvi
