#pragma once

#include "platform/clipboard.h"

#include <thread>

namespace zorvi {

// The CLIPBOARD selection through GTK. Built on the main thread; calls from other threads are
// carried out there while the caller waits, so the main loop must be running for them.
class ClipboardGtk : public Clipboard {
public:
    ClipboardGtk();

    Result<void> open() override;
    Result<void> write_image(RgbaImage image, std::vector<uint8_t> png) override;
    Result<void> write_text(const std::string& text) override;

    // Hands what we still own to a clipboard manager, where one runs, so that it outlives the
    // process. Call on the main thread once the main loop has ended.
    void store_at_exit();

private:
    template <typename F> auto on_main(F&& work) -> decltype(work());
    std::thread::id m_main_thread;
};

} // namespace zorvi
