/*
 * Binds the capture hot key through the desktop's GlobalShortcuts portal on the session bus. The
 * constructor finds the bus and checks for the portal. register_shortcut then closes any earlier
 * session, creates a new one, subscribes to the portal's signals and binds the shortcut. on_signal
 * passes press and release to the handler only for the current session and shortcut id.
 * close_session undoes the subscription, the session and the registered chord together.
 */
#include "platform/linux/hotkeys_portal.h"

#include "platform/linux/hotkeys_x11_keys.h"
#include "platform/linux/portal_request.h"
#include "platform/platform_failure.h"

#include <gdk/gdk.h>

#include <atomic>
#include <unistd.h>

namespace zorvi {

namespace {

constexpr const char* k_interface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* k_shortcut_id = "capture";
// Binding may show the user a dialog that asks for the key.
constexpr std::chrono::milliseconds k_bind_wait{60000};
constexpr std::chrono::milliseconds k_session_wait{10000};

void on_shortcut_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                        GVariant* parameters, gpointer data) {
    // Signals are expected to carry the session path, shortcut id, timestamp and options; any
    // other shape is ignored.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) {
        return;
    }
    const char* session = nullptr;
    const char* shortcut = nullptr;
    // The `&` forms borrow strings owned by `parameters`, valid only during this callback; the
    // timestamp and options are skipped.
    g_variant_get(parameters, "(&o&sta{sv})", &session, &shortcut, nullptr, nullptr);
    static_cast<HotKeysPortal*>(data)->on_signal(signal, session, shortcut);
}

// Takes ownership of `error` and frees it, so the caller must not use it afterwards.
std::string error_text(GError* error) {
    std::string text = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) {
        g_error_free(error);
    }
    return text;
}

} // namespace

std::string shortcut_trigger(const HotKeyChord& chord) {
    const auto key = x11_key(chord.key);
    if (!key) {
        return {};
    }
    // Lower-cases the keysym so that A yields "a", as the trigger format expects.
    const char* name = gdk_keyval_name(gdk_keyval_to_lower(static_cast<guint>(key->keysym)));
    if (name == nullptr) {
        return {};
    }
    std::string trigger;
    if (chord.ctrl) {
        trigger += "CTRL+";
    }
    if (chord.alt) {
        trigger += "ALT+";
    }
    if (chord.shift) {
        trigger += "SHIFT+";
    }
    if (chord.super) {
        trigger += "LOGO+";
    }
    return trigger + name;
}

HotKeysPortal::HotKeysPortal() {
    auto bus = session_bus();
    if (!bus) {
        return;
    }
    m_bus = *bus;
    // Without a bus `m_available` stays false, and every registration then fails.
    m_available = portal_has(m_bus, k_interface);
}

HotKeysPortal::~HotKeysPortal() {
    close_session();
    if (m_bus != nullptr) {
        g_object_unref(m_bus);
    }
}

void HotKeysPortal::set_handler(std::function<void(KeyState)> handler) {
    m_handler = std::move(handler);
}

std::optional<HotKeyChord> HotKeysPortal::registered() const {
    return m_registered;
}

void HotKeysPortal::on_signal(const char* signal, const char* session, const char* shortcut) {
    // Any signal other than "Activated" counts as a release. While no session is open, `m_session`
    // is empty, and no object path matches it.
    if (m_session != session || std::string_view(shortcut) != k_shortcut_id || !m_handler) {
        return;
    }
    m_handler(std::string_view(signal) == "Activated" ? KeyState::Pressed : KeyState::Released);
}

Result<void> HotKeysPortal::register_shortcut(const HotKeyChord& chord) {
    if (!m_available) {
        return platform_error(PlatformFailure::NoGlobalShortcutsPortal);
    }
    // A session binds its shortcuts once: a new chord takes a new session.
    close_session();
    // The pid plus a counter shared by all instances gives a distinct token such as "zorvi1234_s1"
    // for each session.
    static std::atomic<unsigned> counter{0};
    const std::string session_token =
        "zorvi" + std::to_string(getpid()) + "_s" + std::to_string(++counter);
    auto created = call_portal(
        m_bus, k_interface, "CreateSession",
        [&](const char* token) {
            GVariantBuilder options;
            g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token));
            g_variant_builder_add(&options, "{sv}", "session_handle_token",
                                  g_variant_new_string(session_token.c_str()));
            return g_variant_new("(a{sv})", &options);
        },
        k_session_wait);
    if (!created) {
        return created.error();
    }
    // A response code of 0 is the portal's success; any other code, or a reply without a session
    // handle, fails with that code.
    if (created->code != 0 || created->text("session_handle").empty()) {
        return platform_error(PlatformFailure::NoShortcutSession, {std::to_string(created->code)});
    }
    m_session = created->text("session_handle");
    // `this` is registered without a destroy notify, so close_session, which the destructor calls,
    // must unsubscribe before the object goes.
    m_subscription = g_dbus_connection_signal_subscribe(
        m_bus, "org.freedesktop.portal.Desktop", k_interface, nullptr,
        "/org/freedesktop/portal/desktop", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_shortcut_signal,
        this, nullptr);
    // An empty trigger sends no preferred_trigger, leaving the choice of key to the desktop.
    const std::string trigger = shortcut_trigger(chord);
    auto bound = call_portal(
        m_bus, k_interface, "BindShortcuts",
        [&](const char* token) {
            GVariantBuilder info;
            g_variant_builder_init(&info, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&info, "{sv}", "description",
                                  g_variant_new_string("Capture the screen"));
            if (!trigger.empty()) {
                g_variant_builder_add(&info, "{sv}", "preferred_trigger",
                                      g_variant_new_string(trigger.c_str()));
            }
            GVariantBuilder shortcuts;
            g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
            g_variant_builder_add(&shortcuts, "(sa{sv})", k_shortcut_id, &info);
            GVariantBuilder options;
            g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token));
            // The empty string is the parent window identifier.
            return g_variant_new("(oa(sa{sv})sa{sv})", m_session.c_str(), &shortcuts, "", &options);
        },
        k_bind_wait);
    if (!bound || bound->code != 0) {
        // A failed call keeps its short text; a non-zero response becomes ShortcutNotBound with
        // the code.
        Error why = !bound ? Error(bound.error().short_text())
                           : platform_error(PlatformFailure::ShortcutNotBound,
                                            {std::to_string(bound->code)});
        // Drops the half-made session and its subscription, so a later registration starts afresh.
        close_session();
        return why;
    }
    m_registered = chord;
    return ok_result();
}

Result<void> HotKeysPortal::unregister_shortcut(const HotKeyChord& chord) {
    // Only the chord of the last successful registration matches; with none registered, every
    // chord fails.
    if (m_registered != chord) {
        return platform_error(PlatformFailure::ShortcutNotRegistered);
    }
    close_session();
    return ok_result();
}

void HotKeysPortal::close_session() {
    if (m_subscription != 0) {
        g_dbus_connection_signal_unsubscribe(m_bus, m_subscription);
        m_subscription = 0;
    }
    if (!m_session.empty()) {
        GError* error = nullptr;
        GVariant* reply =
            g_dbus_connection_call_sync(m_bus, "org.freedesktop.portal.Desktop", m_session.c_str(),
                                        "org.freedesktop.portal.Session", "Close", nullptr, nullptr,
                                        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (reply != nullptr) {
            g_variant_unref(reply);
        } else {
            // error_text is called only to free the error, and the session is forgotten whether
            // Close succeeded or not.
            error_text(error);
        }
        m_session.clear();
    }
    // Cleared even when no session was open.
    m_registered.reset();
}

} // namespace zorvi
