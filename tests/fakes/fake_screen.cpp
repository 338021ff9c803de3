/*
 * Answers display queries from the public fixture fields under one recursive lock, counting or
 * recording some of them for tests to check. A grab looks the display up in images, or uses
 * desktop for the whole-desktop grab, and either returns a failure (NoImage when nothing is
 * stored) or hands the image to the caller's callback. add_display fills the fields for an
 * ordinary display in one call.
 */
#include "fakes/fake_screen.h"

#include <algorithm>

namespace zorvi {
namespace {

// Keeps the first max ids: three ids with max 2 give the first two, and a shorter list comes back
// unchanged.
DisplayIdList at_most(DisplayIdList list, uint32_t max) {
    if (list.ids.size() > max) {
        list.ids.resize(max);
    }
    return list;
}

} // namespace

uint32_t FakeScreen::main_display() {
    std::lock_guard lock(m_mutex);
    return main_id;
}

DisplayIdList FakeScreen::active_displays(uint32_t max) {
    std::lock_guard lock(m_mutex);
    return at_most(active, max);
}

DisplayIdList FakeScreen::online_displays(uint32_t max) {
    std::lock_guard lock(m_mutex);
    ++online_queries;
    return at_most(online, max);
}

ScreenBounds FakeScreen::display_bounds(uint32_t id) {
    std::lock_guard lock(m_mutex);
    auto it = bounds.find(id);
    // An unknown id gives default-constructed bounds rather than an error.
    return it == bounds.end() ? ScreenBounds{} : it->second;
}

std::optional<GrabFailure> FakeScreen::grab(uint32_t id, const ImageUser& use) {
    std::lock_guard lock(m_mutex);
    // Recorded before the lookup, so grabs of missing or failing displays show up too.
    grabs.push_back(id);
    auto it = images.find(id);
    if (it == images.end()) {
        return GrabFailure::NoImage;
    }
    if (const auto* failure = std::get_if<GrabFailure>(&it->second)) {
        return *failure;
    }
    const Image& image = std::get<Image>(it->second);
    // The callback runs with the lock still held.
    use(ScreenImage{image.width, image.height, image.stride, image.bytes});
    return std::nullopt;
}

bool FakeScreen::grabs_whole_desktop() {
    std::lock_guard lock(m_mutex);
    return desktop.has_value();
}

std::optional<GrabFailure> FakeScreen::grab_desktop(const ImageUser& use) {
    std::lock_guard lock(m_mutex);
    ++desktop_grabs;
    if (!desktop) {
        return GrabFailure::NoImage;
    }
    if (const auto* failure = std::get_if<GrabFailure>(&*desktop)) {
        return *failure;
    }
    const Image& image = std::get<Image>(*desktop);
    use(ScreenImage{image.width, image.height, image.stride, image.bytes});
    return std::nullopt;
}

bool FakeScreen::has_capture_access() {
    std::lock_guard lock(m_mutex);
    // Answers are used in turn and the last repeats: with {false, true} the first check gives
    // false and every later one true.
    const size_t i = std::min(static_cast<size_t>(access_checks), access_answers.size() - 1);
    ++access_checks;
    return access_answers[i];
}

void FakeScreen::request_capture_access() {
    std::lock_guard lock(m_mutex);
    ++access_requests;
}

void FakeScreen::add_display(uint32_t id, double x, double y, double width, double height,
                             double scale) {
    std::lock_guard lock(m_mutex);
    active.ids.push_back(id);
    online.ids.push_back(id);
    bounds[id] = ScreenBounds{x, y, width, height};
    // The image size truncates point size times scale: 800 points at scale 2 give 1600 pixels.
    images[id] = solid_image(static_cast<uint32_t>(width * scale),
                             static_cast<uint32_t>(height * scale), 0x10, 0x20, 0x30);
}

FakeScreen::Image FakeScreen::solid_image(uint32_t width, uint32_t height, uint8_t b, uint8_t g,
                                          uint8_t r) {
    Image image;
    image.width = width;
    image.height = height;
    image.stride = size_t{width} * 4;
    image.bytes.resize(image.stride * height);
    for (size_t i = 0; i < image.bytes.size(); i += 4) {
        image.bytes[i] = b;
        image.bytes[i + 1] = g;
        image.bytes[i + 2] = r;
        image.bytes[i + 3] = 0;
    }
    return image;
}

} // namespace zorvi
