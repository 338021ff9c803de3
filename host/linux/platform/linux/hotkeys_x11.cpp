#include "platform/linux/hotkeys_x11.h"

#include "platform/linux/hotkeys_x11_keys.h"

#include "base/hotkey_parse.h"
#include "base/log.h"
#include "platform/platform_failure.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
// After GDK: Xlib's macros (None, KeyPress, …) would break GDK's headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace zorvi {
namespace {

// The keyboard as it is now: what each key types in the layout (XKB group) in use, and which
// key sits in each XKB place.
struct KeyboardNow {
    std::vector<LayoutKey> layout;
    std::vector<std::pair<std::string, KeyCode>> places;

    KeyCode place_keycode(const std::string& place) const {
        for (const auto& [name, code] : places) {
            if (name == place) {
                return code;
            }
        }
        return 0;
    }
};

KeyboardNow keyboard_now(Display* display) {
    KeyboardNow now;
    XkbDescPtr desc = XkbGetMap(display, XkbKeySymsMask, XkbUseCoreKbd);
    if (desc == nullptr) {
        return now;
    }
    XkbStateRec state{};
    const int group = XkbGetState(display, XkbUseCoreKbd, &state) == Success ? state.group : 0;
    const bool named = XkbGetNames(display, XkbKeyNamesMask, desc) == Success &&
                       desc->names != nullptr && desc->names->keys != nullptr;
    for (int code = desc->min_key_code; code <= desc->max_key_code; ++code) {
        const auto keycode = static_cast<KeyCode>(code);
        if (const int groups = XkbKeyNumGroups(desc, keycode); groups > 0) {
            // A key with fewer groups than the one in use wraps, as the server does by default.
            now.layout.push_back(
                LayoutKey{keycode, XkbKeySymEntry(desc, keycode, 0, group % groups)});
        }
        if (named) {
            const char* name = desc->names->keys[code].name;
            now.places.emplace_back(std::string(name, strnlen(name, XkbKeyNameLength)), keycode);
        }
    }
    XkbFreeKeyboard(desc, 0, True);
    return now;
}

// The modifier bit that holds one of the keysyms in the server's modifier map, or 0.
unsigned modifier_mask(Display* display, std::initializer_list<KeySym> keysyms) {
    XModifierKeymap* map = XGetModifierMapping(display);
    if (map == nullptr) {
        return 0;
    }
    unsigned mask = 0;
    for (KeySym keysym : keysyms) {
        KeyCode code = XKeysymToKeycode(display, keysym);
        if (code == 0) {
            continue;
        }
        for (int mod = 0; mod < 8 && mask == 0; ++mod) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                if (map->modifiermap[mod * map->max_keypermod + i] == code) {
                    mask = 1u << mod;
                    break;
                }
            }
        }
        if (mask != 0) {
            break;
        }
    }
    XFreeModifiermap(map);
    return mask;
}

} // namespace

struct HotKeysX11::Impl {
    struct Grab {
        HotKeyChord chord;
        KeyCode keycode = 0;
        unsigned modifiers = 0;
        // Between a press and its release; a press while held is the key's auto-repeat.
        bool held = false;
    };

    GdkDisplay* gdk_display = nullptr;
    Display* display = nullptr;
    Window root = 0;
    unsigned super_mask = Mod4Mask;
    unsigned alt_mask = Mod1Mask;
    unsigned num_lock_mask = 0;
    bool filtering = false;
    // The XInput extension's major opcode; 0 when the server has none.
    int xi_opcode = 0;
    // The first event number of the keyboard extension; -1 when the server has none.
    int xkb_event_base = -1;
    // The idle source that grabs again after a keyboard change; 0 when none is pending.
    guint regrab_source = 0;
    std::vector<Grab> grabs;
    std::function<void(KeyState)> handler;

    // The grabbed modifier sets: the chord itself and each with NumLock and CapsLock on, since
    // the server compares lock bits too.
    std::vector<unsigned> variants(unsigned modifiers) const {
        std::vector<unsigned> out{modifiers, modifiers | LockMask};
        if (num_lock_mask != 0) {
            out.push_back(modifiers | num_lock_mask);
            out.push_back(modifiers | num_lock_mask | LockMask);
        }
        return out;
    }

    void read_modifier_masks() {
        super_mask = Mod4Mask;
        alt_mask = Mod1Mask;
        if (unsigned mask = modifier_mask(display, {XK_Super_L, XK_Super_R}); mask != 0) {
            super_mask = mask;
        }
        if (unsigned mask = modifier_mask(display, {XK_Alt_L, XK_Alt_R}); mask != 0) {
            alt_mask = mask;
        }
        num_lock_mask = modifier_mask(display, {XK_Num_Lock});
    }

    // The keycode and modifier bits of a chord on the keyboard as it is now (chord_keycode).
    void resolve(Grab& grab) const {
        grab.keycode = 0;
        if (const auto key = x11_key(grab.chord.key)) {
            const KeyboardNow now = keyboard_now(display);
            grab.keycode =
                static_cast<KeyCode>(chord_keycode(*key, now.layout, now.place_keycode(key->place),
                                                   XKeysymToKeycode(display, key->keysym)));
        }
        grab.modifiers = (grab.chord.super ? super_mask : 0) | (grab.chord.ctrl ? ControlMask : 0) |
                         (grab.chord.alt ? alt_mask : 0) | (grab.chord.shift ? ShiftMask : 0);
    }

    // The X error of grabbing every lock variant, 0 on success; on an error none stays grabbed.
    int grab_keys(const Grab& grab) {
        // A key grabbed by another client fails asynchronously: the trap syncs and reports it.
        gdk_x11_display_error_trap_push(gdk_display);
        for (unsigned mods : variants(grab.modifiers)) {
            XGrabKey(display, grab.keycode, mods, root, False, GrabModeAsync, GrabModeAsync);
        }
        const int error = gdk_x11_display_error_trap_pop(gdk_display);
        if (error != 0) {
            // Some variants may have been taken; none of them stays.
            ungrab(grab);
        }
        return error;
    }

    // A new layout or keymap can move the key and the modifiers: grab each key where it is now.
    // The notice also comes when keys start arriving from another keyboard with the same map:
    // the first key typed on it, often the chord's own first modifier. Ungrabbing then would
    // leave the chord ungrabbed for a moment while the user types it, so the grabs stand
    // unless the key or a modifier has really moved.
    void grab_again() {
        const unsigned old_super = super_mask;
        const unsigned old_alt = alt_mask;
        const unsigned old_num_lock = num_lock_mask;
        read_modifier_masks();
        const bool same_masks =
            super_mask == old_super && alt_mask == old_alt && num_lock_mask == old_num_lock;
        bool same_places = same_masks;
        for (const auto& grab : grabs) {
            Grab now = grab;
            resolve(now);
            same_places = same_places && now.keycode == grab.keycode;
        }
        if (same_places) {
            return;
        }
        // The old grabs go with the lock variants they were made with.
        const unsigned new_num_lock = num_lock_mask;
        num_lock_mask = old_num_lock;
        for (const auto& grab : grabs) {
            if (grab.keycode != 0) {
                ungrab(grab);
            }
        }
        num_lock_mask = new_num_lock;
        for (auto& grab : grabs) {
            resolve(grab);
            grab.held = false;
            if (grab.keycode == 0) {
                log_line("hot key " + chord_text(grab.chord) +
                         ": its key is not on the new keyboard");
            } else if (grab_keys(grab) != 0) {
                log_line("hot key " + chord_text(grab.chord) +
                         ": cannot be grabbed again on the new keyboard");
                grab.keycode = 0;
            }
        }
    }

    bool is_keyboard_change(const XEvent& event) const {
        if (event.type == MappingNotify) {
            return event.xmapping.request != MappingPointer;
        }
        if (xkb_event_base < 0 || event.type != xkb_event_base) {
            return false;
        }
        const int kind = reinterpret_cast<const XkbAnyEvent&>(event).xkb_type;
        // A switch to another layout of the keyboard moves the letters as a new map does.
        if (kind == XkbStateNotify) {
            return (reinterpret_cast<const XkbStateNotifyEvent&>(event).changed &
                    XkbGroupStateMask) != 0;
        }
        return kind == XkbNewKeyboardNotify || kind == XkbMapNotify;
    }

    // One change sends a burst of notifications: grab again once, after the burst.
    void schedule_grab_again() {
        if (regrab_source != 0 || grabs.empty()) {
            return;
        }
        regrab_source = g_idle_add(
            [](gpointer data) -> gboolean {
                auto* self = static_cast<Impl*>(data);
                self->regrab_source = 0;
                self->grab_again();
                return G_SOURCE_REMOVE;
            },
            this);
    }

    void ungrab(const Grab& grab) {
        gdk_x11_display_error_trap_push(gdk_display);
        for (unsigned mods : variants(grab.modifiers)) {
            XUngrabKey(display, grab.keycode, mods, root);
        }
        gdk_x11_display_error_trap_pop_ignored(gdk_display);
    }

    void deliver(KeyState state) {
        if (!handler) {
            return;
        }
        try {
            handler(state);
        } catch (const std::exception& e) {
            log_line(std::string("hot-key handler failed: ") + e.what());
        }
    }

    struct KeyEvent {
        bool press = false;
        unsigned keycode = 0;
        unsigned state = 0;
    };

    // A key event in either form the server sends: a core event from the root window's
    // passive grab, or an XInput 2 event while a GDK seat grab of ours holds the keyboard
    // (GDK has already fetched the event's data when filters run).
    std::optional<KeyEvent> key_event(const XEvent& event) const {
        if (event.type == KeyPress || event.type == KeyRelease) {
            return KeyEvent{event.type == KeyPress, event.xkey.keycode, event.xkey.state};
        }
        const XGenericEventCookie& cookie = event.xcookie;
        if (event.type != GenericEvent || xi_opcode == 0 || cookie.extension != xi_opcode ||
            cookie.data == nullptr ||
            (cookie.evtype != XI_KeyPress && cookie.evtype != XI_KeyRelease)) {
            return std::nullopt;
        }
        const auto* device = static_cast<const XIDeviceEvent*>(cookie.data);
        return KeyEvent{cookie.evtype == XI_KeyPress, static_cast<unsigned>(device->detail),
                        static_cast<unsigned>(device->mods.effective)};
    }

    static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (self->is_keyboard_change(*static_cast<XEvent*>(native))) {
            self->schedule_grab_again();
            return GDK_FILTER_CONTINUE;
        }
        const auto key = self->key_event(*static_cast<XEvent*>(native));
        if (!key) {
            return GDK_FILTER_CONTINUE;
        }
        unsigned held_mods =
            key->state & (ShiftMask | ControlMask | self->super_mask | self->alt_mask);
        for (auto& grab : self->grabs) {
            if (key->keycode != grab.keycode) {
                continue;
            }
            if (key->press && held_mods == grab.modifiers) {
                if (!grab.held) {
                    grab.held = true;
                    self->deliver(KeyState::Pressed);
                }
                return GDK_FILTER_REMOVE;
            }
            // The release ends the grab whatever modifiers are still down.
            if (!key->press && grab.held) {
                grab.held = false;
                self->deliver(KeyState::Released);
                return GDK_FILTER_REMOVE;
            }
        }
        return GDK_FILTER_CONTINUE;
    }
};

HotKeysX11::HotKeysX11() : m_impl(std::make_unique<Impl>()) {
    GdkDisplay* gdk_display = gdk_display_get_default();
    if (gdk_display == nullptr || !GDK_IS_X11_DISPLAY(gdk_display)) {
        return;
    }
    Impl& s = *m_impl;
    s.gdk_display = gdk_display;
    s.display = GDK_DISPLAY_XDISPLAY(gdk_display);
    s.root = DefaultRootWindow(s.display);
    s.read_modifier_masks();
    int xkb_opcode = 0;
    int xkb_error_base = 0;
    int xkb_major = XkbMajorVersion;
    int xkb_minor = XkbMinorVersion;
    if (XkbQueryExtension(s.display, &xkb_opcode, &s.xkb_event_base, &xkb_error_base, &xkb_major,
                          &xkb_minor)) {
        // Added to what GDK selects for its own keymap; the other selections stay.
        const unsigned changes = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
        XkbSelectEvents(s.display, XkbUseCoreKbd, changes, changes);
        XkbSelectEventDetails(s.display, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask,
                              XkbGroupStateMask);
    } else {
        s.xkb_event_base = -1;
    }
    int first_event = 0;
    int first_error = 0;
    if (!XQueryExtension(s.display, "XInputExtension", &s.xi_opcode, &first_event, &first_error)) {
        s.xi_opcode = 0;
    }
    // Held keys repeat as presses only, without a release between them.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(s.display, True, &supported);
    // On every window, not only the root: while one of our windows holds the keyboard (a shown
    // overlay grabs it), the server reports the chord to that window instead of the root's
    // passive grab, and the hot key must still fire.
    gdk_window_add_filter(nullptr, &Impl::filter, m_impl.get());
    s.filtering = true;
}

HotKeysX11::~HotKeysX11() {
    Impl& s = *m_impl;
    if (s.filtering) {
        gdk_window_remove_filter(nullptr, &Impl::filter, m_impl.get());
    }
    if (s.regrab_source != 0) {
        g_source_remove(s.regrab_source);
    }
    for (const auto& grab : s.grabs) {
        if (grab.keycode != 0) {
            s.ungrab(grab);
        }
    }
}

void HotKeysX11::set_handler(std::function<void(KeyState)> handler) {
    m_impl->handler = std::move(handler);
}

Result<void> HotKeysX11::register_shortcut(const HotKeyChord& chord) {
    Impl& s = *m_impl;
    const std::string name = chord_text(chord);
    if (s.display == nullptr) {
        return platform_error(PlatformFailure::HotKeysNeedX11);
    }
    for (const auto& grab : s.grabs) {
        if (grab.chord == chord) {
            return platform_error(PlatformFailure::HotKeyRegisteredAlready, {name});
        }
    }
    Impl::Grab grab;
    grab.chord = chord;
    s.resolve(grab);
    if (grab.keycode == 0) {
        return platform_error(PlatformFailure::KeyNotOnKeyboard, {chord.key});
    }
    if (int error = s.grab_keys(grab); error != 0) {
        if (error == BadAccess) {
            return platform_error(PlatformFailure::KeyTakenByAnotherApp, {name});
        }
        return platform_error(PlatformFailure::GrabRefused, {name, std::to_string(error)});
    }
    s.grabs.push_back(std::move(grab));
    return ok_result();
}

Result<void> HotKeysX11::unregister_shortcut(const HotKeyChord& chord) {
    Impl& s = *m_impl;
    for (auto it = s.grabs.begin(); it != s.grabs.end(); ++it) {
        if (it->chord == chord) {
            if (it->keycode != 0) {
                s.ungrab(*it);
            }
            s.grabs.erase(it);
            return ok_result();
        }
    }
    return platform_error(PlatformFailure::HotKeyNotRegistered, {chord_text(chord)});
}

std::optional<HotKeyChord> HotKeysX11::registered() const {
    if (m_impl->grabs.empty()) {
        return std::nullopt;
    }
    return m_impl->grabs.back().chord;
}

} // namespace zorvi
