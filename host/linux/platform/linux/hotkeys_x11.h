#pragma once

#include "platform/hotkeys.h"

#include <memory>

namespace zorvi {

// Global hot keys as passive key grabs on the root window of GTK's own X connection, so that
// the grab a pressed hot key activates belongs to the same client as the windows it opens.
// Needs GTK initialised; on a display that is not X11 every registration fails with a text.
class HotKeysX11 final : public HotKeys {
public:
    HotKeysX11();
    ~HotKeysX11() override;
    HotKeysX11(const HotKeysX11&) = delete;
    HotKeysX11& operator=(const HotKeysX11&) = delete;

    void set_handler(std::function<void(KeyState)> handler) override;
    Result<void> register_shortcut(const HotKeyChord& chord) override;
    Result<void> unregister_shortcut(const HotKeyChord& chord) override;
    std::optional<HotKeyChord> registered() const override;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace zorvi
