#pragma once

#include "platform/hotkeys.h"

#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace zorvi {

// The trigger text of the XDG shortcuts format that the GlobalShortcuts portal takes as the
// preferred trigger: "LOGO+SHIFT+a" for Super+Shift+A, modifiers first, the key by its keysym
// name (letters in lower case). Empty for a key without a keysym.
std::string shortcut_trigger(const HotKeyChord& chord);

// The global hot keys of a Wayland session: the desktop's GlobalShortcuts portal
// (org.freedesktop.portal.GlobalShortcuts), which binds one shortcut "capture" in a session of
// ours with the chord as its preferred trigger; the desktop may let the user pick another. On a
// desktop without that portal every registration fails with a text that says how to bind the
// capture in the desktop's own shortcut settings instead. Main thread only.
class HotKeysPortal final : public HotKeys {
public:
    HotKeysPortal();
    ~HotKeysPortal() override;
    HotKeysPortal(const HotKeysPortal&) = delete;
    HotKeysPortal& operator=(const HotKeysPortal&) = delete;

    // Whether the session bus has a GlobalShortcuts portal.
    bool available() const { return m_available; }

    void set_handler(std::function<void(KeyState)> handler) override;
    Result<void> register_shortcut(const HotKeyChord& chord) override;
    Result<void> unregister_shortcut(const HotKeyChord& chord) override;
    std::optional<HotKeyChord> registered() const override;
    bool binds_global_keys() const override { return m_available; }

    // Called by the bus for the portal's Activated and Deactivated signals.
    void on_signal(const char* signal, const char* session, const char* shortcut);

private:
    void close_session();

    GDBusConnection* m_bus = nullptr;
    bool m_available = false;
    std::function<void(KeyState)> m_handler;
    std::optional<HotKeyChord> m_registered;
    std::string m_session;
    unsigned m_subscription = 0;
};

} // namespace zorvi
