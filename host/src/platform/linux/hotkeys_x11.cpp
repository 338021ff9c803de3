#include "platform/linux/hotkeys_x11.h"

#include "base/hotkey_parse.h"

#include <array>
#include <cstdio>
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

struct NamedKeysym {
    const char* name;
    KeySym keysym;
};

constexpr std::array<NamedKeysym, 24> named_keysyms{{
    {"Space", XK_space},    {"Enter", XK_Return},   {"Backspace", XK_BackSpace},
    {"Delete", XK_Delete},  {"Tab", XK_Tab},        {"Home", XK_Home},
    {"End", XK_End},        {"PageUp", XK_Page_Up}, {"PageDown", XK_Page_Down},
    {"Up", XK_Up},          {"Down", XK_Down},      {"Left", XK_Left},
    {"Right", XK_Right},    {"-", XK_minus},        {"=", XK_equal},
    {",", XK_comma},        {".", XK_period},       {"/", XK_slash},
    {";", XK_semicolon},    {"'", XK_apostrophe},   {"[", XK_bracketleft},
    {"]", XK_bracketright}, {"\\", XK_backslash},   {"`", XK_grave},
}};

// The keysym of a canonical key name from the parser; NoSymbol when it has none.
KeySym key_keysym(const std::string& key) {
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') {
        return XK_a + static_cast<KeySym>(key[0] - 'A');
    }
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') {
        return XK_0 + static_cast<KeySym>(key[0] - '0');
    }
    if (key.size() >= 2 && key[0] == 'F') {
        return XK_F1 + static_cast<KeySym>(std::stoul(key.substr(1)) - 1);
    }
    for (const auto& k : named_keysyms) {
        if (key == k.name) {
            return k.keysym;
        }
    }
    return NoSymbol;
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
        std::string text;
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
            std::fprintf(stderr, "[zorvi] hot-key handler failed: %s\n", e.what());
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
    if (unsigned mask = modifier_mask(s.display, {XK_Super_L, XK_Super_R}); mask != 0) {
        s.super_mask = mask;
    }
    if (unsigned mask = modifier_mask(s.display, {XK_Alt_L, XK_Alt_R}); mask != 0) {
        s.alt_mask = mask;
    }
    s.num_lock_mask = modifier_mask(s.display, {XK_Num_Lock});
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
    for (const auto& grab : s.grabs) {
        s.ungrab(grab);
    }
}

void HotKeysX11::set_handler(std::function<void(KeyState)> handler) {
    m_impl->handler = std::move(handler);
}

Result<void> HotKeysX11::register_shortcut(const std::string& text) {
    Impl& s = *m_impl;
    auto chord = parse_hotkey(text);
    if (!chord) {
        return chord.error();
    }
    std::string name = chord_text(*chord);
    if (s.display == nullptr) {
        return Error("global hot keys need an X11 display");
    }
    for (const auto& grab : s.grabs) {
        if (grab.chord == *chord) {
            return Error(name + " is already registered");
        }
    }
    Impl::Grab grab;
    grab.text = text;
    grab.chord = *chord;
    grab.keycode = XKeysymToKeycode(s.display, key_keysym(chord->key));
    if (grab.keycode == 0) {
        return Error("the key " + chord->key + " is not on this keyboard");
    }
    grab.modifiers = (chord->super ? s.super_mask : 0) | (chord->ctrl ? ControlMask : 0) |
                     (chord->alt ? s.alt_mask : 0) | (chord->shift ? ShiftMask : 0);

    // A key grabbed by another client fails asynchronously: the trap syncs and reports it.
    gdk_x11_display_error_trap_push(s.gdk_display);
    for (unsigned mods : s.variants(grab.modifiers)) {
        XGrabKey(s.display, grab.keycode, mods, s.root, False, GrabModeAsync, GrabModeAsync);
    }
    int error = gdk_x11_display_error_trap_pop(s.gdk_display);
    if (error != 0) {
        // Some variants may have been taken; none of them stays.
        s.ungrab(grab);
        if (error == BadAccess) {
            return Error(name + " is already taken by another application");
        }
        return Error("the X server refused to grab " + name + " (error " + std::to_string(error) +
                     ")");
    }
    s.grabs.push_back(std::move(grab));
    return ok_result();
}

Result<void> HotKeysX11::unregister_shortcut(const std::string& text) {
    Impl& s = *m_impl;
    auto chord = parse_hotkey(text);
    if (!chord) {
        return chord.error();
    }
    for (auto it = s.grabs.begin(); it != s.grabs.end(); ++it) {
        if (it->chord == *chord) {
            s.ungrab(*it);
            s.grabs.erase(it);
            return ok_result();
        }
    }
    return Error(chord_text(*chord) + " is not registered");
}

std::optional<std::string> HotKeysX11::registered() const {
    if (m_impl->grabs.empty()) {
        return std::nullopt;
    }
    return m_impl->grabs.back().text;
}

} // namespace zorvi
