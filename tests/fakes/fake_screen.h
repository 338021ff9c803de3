#pragma once

#include "platform/screen.h"

#include <map>
#include <mutex>
#include <variant>

namespace zorvi {

// A screen of fixture displays. Each display has bounds and either an image or a failure; the
// list answers can be set to fail with a code. Records what the core asked.
class FakeScreen : public Screen {
public:
    // An image the fake owns; grabs hand out a view of it.
    struct Image {
        uint32_t width = 0;
        uint32_t height = 0;
        size_t stride = 0;
        std::vector<uint8_t> bytes;
    };

    uint32_t main_display() override;
    DisplayIdList active_displays(uint32_t max) override;
    DisplayIdList online_displays(uint32_t max) override;
    ScreenBounds display_bounds(uint32_t id) override;
    std::optional<GrabFailure> grab(uint32_t id, const ImageUser& use) override;
    bool grabs_whole_desktop() override;
    std::optional<GrabFailure> grab_desktop(const ImageUser& use) override;
    bool has_capture_access() override;
    void request_capture_access() override;

    // A display of `width` × `height` points at (x, y), active and online, whose image is a
    // `scale`-times larger solid BGRX fill with bytes (b, g, r, 0) and no row padding.
    void add_display(uint32_t id, double x, double y, double width, double height,
                     double scale = 1.0);
    static Image solid_image(uint32_t width, uint32_t height, uint8_t b, uint8_t g, uint8_t r);

    uint32_t main_id = 0;
    DisplayIdList active;
    DisplayIdList online;
    std::map<uint32_t, ScreenBounds> bounds;
    std::map<uint32_t, std::variant<Image, GrabFailure>> images;
    // Set: the screen hands out this one picture of the whole desktop instead of `images`. (The
    // failure comes first: an optional of the other order, declared inside this class, would
    // ask whether that variant is default-constructible before Image is complete.)
    std::optional<std::variant<GrabFailure, Image>> desktop;
    // Answers of has_capture_access, in turn; the last one repeats.
    std::vector<bool> access_answers{true};

    int access_checks = 0;
    int access_requests = 0;
    int online_queries = 0;
    std::vector<uint32_t> grabs;
    int desktop_grabs = 0;

private:
    std::recursive_mutex m_mutex;
};

} // namespace zorvi
