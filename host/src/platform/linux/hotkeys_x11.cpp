#include "platform/linux/hotkeys_x11.h"

#include "base/hotkey_parse.h"

#include <array>
#include <cstdio>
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

// The XKB name of the physical key (its place on a US keyboard) that a key name stands for. The
// settings page records the key by its place (the key in the Q place is "Q" whatever it types),
// so the grab must take the key in that place too, not the key that types the name's symbol.
std::optional<std::string> key_place_name(const std::string& key) {
    static const char* const letters[26] = {"AC01", "AB05", "AB03", "AC03", "AD03", "AC04", "AC05",
                                            "AC06", "AD08", "AC07", "AC08", "AC09", "AB07", "AB06",
                                            "AD09", "AD10", "AD01", "AD04", "AC02", "AD05", "AD07",
                                            "AB04", "AD02", "AB02", "AD06", "AB01"};
    struct Named {
        const char* key;
        const char* place;
    };
    static const Named named[] = {
        {"Space", "SPCE"},    {"Enter", "RTRN"}, {"Backspace", "BKSP"}, {"Delete", "DELE"},
        {"Tab", "TAB"},       {"Home", "HOME"},  {"End", "END"},        {"PageUp", "PGUP"},
        {"PageDown", "PGDN"}, {"Up", "UP"},      {"Down", "DOWN"},      {"Left", "LEFT"},
        {"Right", "RGHT"},    {"-", "AE11"},     {"=", "AE12"},         {",", "AB08"},
        {".", "AB09"},        {"/", "AB10"},     {";", "AC10"},         {"'", "AC11"},
        {"[", "AD11"},        {"]", "AD12"},     {"\\", "BKSL"},        {"`", "TLDE"},
    };
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') {
        return std::string(letters[key[0] - 'A']);
    }
    if (key.size() == 1 && key[0] >= '1' && key[0] <= '9') {
        return "AE0" + key;
    }
    if (key == "0") {
        return std::string("AE10");
    }
    if (key.size() >= 2 && key[0] == 'F') {
        const unsigned long number = std::stoul(key.substr(1));
        return std::string(number < 10 ? "FK0" : "FK") + std::to_string(number);
    }
    for (const auto& n : named) {
        if (key == n.key) {
            return std::string(n.place);
        }
    }
    return std::nullopt;
}

// The keycode of the key in an XKB place, from the server's current key names; 0 when no key
// has that name (a keyboard description without names).
KeyCode place_keycode(Display* display, const std::string& place) {
    XkbDescPtr desc = XkbGetMap(display, 0, XkbUseCoreKbd);
    if (desc == nullptr) {
        return 0;
    }
    KeyCode found = 0;
    if (XkbGetNames(display, XkbKeyNamesMask, desc) == Success && desc->names != nullptr &&
        desc->names->keys != nullptr) {
        for (int code = desc->min_key_code; code <= desc->max_key_code && found == 0; ++code) {
            const char* name = desc->names->keys[code].name;
            if (std::string(name, strnlen(name, XkbKeyNameLength)) == place) {
                found = static_cast<KeyCode>(code);
            }
        }
    }
    XkbFreeKeyboard(desc, 0, True);
    return found;
}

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

    // The keycode and modifier bits of a chord on the keyboard as it is now: the key in the
    // place its name stands for, or, for a keyboard without key names, the key with its symbol.
    void resolve(Grab& grab) const {
        grab.keycode = 0;
        if (auto place = key_place_name(grab.chord.key)) {
            grab.keycode = place_keycode(display, *place);
        }
        if (grab.keycode == 0) {
            grab.keycode = XKeysymToKeycode(display, key_keysym(grab.chord.key));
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
    void grab_again() {
        for (const auto& grab : grabs) {
            if (grab.keycode != 0) {
                ungrab(grab);
            }
        }
        read_modifier_masks();
        for (auto& grab : grabs) {
            resolve(grab);
            grab.held = false;
            if (grab.keycode == 0) {
                std::fprintf(stderr, "[zorvi] hot key %s: its key is not on the new keyboard\n",
                             grab.text.c_str());
            } else if (grab_keys(grab) != 0) {
                std::fprintf(stderr,
                             "[zorvi] hot key %s: cannot be grabbed again on the new keyboard\n",
                             grab.text.c_str());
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
    s.resolve(grab);
    if (grab.keycode == 0) {
        return Error("the key " + chord->key + " is not on this keyboard");
    }
    if (int error = s.grab_keys(grab); error != 0) {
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
            if (it->keycode != 0) {
                s.ungrab(*it);
            }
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
