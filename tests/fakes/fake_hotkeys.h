#pragma once

#include "platform/hotkeys.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zorvi {

// A hot-key facility that holds one registered chord and records every call. Chords are named
// by their canonical text ("Super+Shift+A"); those in `taken` are held by another application
// and refused in the X11 facility's words.
class FakeHotKeys : public HotKeys {
public:
    void set_handler(std::function<void(KeyState)> h) override { handler = std::move(h); }
    Result<void> register_shortcut(const HotKeyChord& chord) override;
    Result<void> unregister_shortcut(const HotKeyChord& chord) override;
    std::optional<HotKeyChord> registered() const override;
    bool binds_global_keys() const override { return global; }

    // Delivers a key event to the handler, as the system would on the main thread.
    void fire(KeyState state) {
        if (handler) {
            handler(state);
        }
    }

    // Registers a text as set-up would have, without recording a call.
    void hold(const std::string& text);

    std::set<std::string> taken;
    // false: a desktop that lets no program bind a key of its own.
    bool global = true;
    // The registered chord's text.
    std::optional<std::string> active;
    // "register Super+Shift+A", "unregister Super+Shift+A", in call order.
    std::vector<std::string> calls;
    std::function<void(KeyState)> handler;
};

} // namespace zorvi
