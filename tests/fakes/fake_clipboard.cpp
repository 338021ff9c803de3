/*
 * Keeps the clipboard in memory for tests. Each call counts itself before the configured failure
 * is checked, so failed attempts are counted too, and a refused write leaves `contents` and the
 * recorded lists as they were.
 */
#include "fakes/fake_clipboard.h"

namespace zorvi {

Result<void> FakeClipboard::open() {
    // Counted before the failure check, so unreachable opens are counted too.
    ++opens;
    if (fail_open) {
        return Error(*fail_open);
    }
    return ok_result();
}

Result<void> FakeClipboard::write_image(RgbaImage image, std::vector<uint8_t> png) {
    ++writes;
    if (on_write) {
        // Runs before the failure check, so a test can inspect the world even at a write that will
        // be refused.
        on_write();
    }
    if (fail_write) {
        return Error(*fail_write);
    }
    // The copy is recorded before `image` and `png` are moved into `contents`; the other order
    // would record empty values.
    images.push_back({image, png});
    contents = Image{std::move(image), std::move(png)};
    return ok_result();
}

Result<void> FakeClipboard::write_text(const std::string& text) {
    ++writes;
    if (on_write) {
        on_write();
    }
    if (fail_write) {
        return Error(*fail_write);
    }
    texts.push_back(text);
    contents = text;
    return ok_result();
}

} // namespace zorvi
