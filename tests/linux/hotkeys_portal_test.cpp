// The GlobalShortcuts portal's hot keys against a portal of the test's own (fake_portal.py) on
// the private session bus the test runs in (dbus-run-session).
#include "base/hotkey_parse.h"
#include "platform/linux/hotkeys_portal.h"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace zorvi {
namespace {

// A text that fails to parse adds a failure naming it and yields a default chord, so a bad row
// fails the test without stopping it.
HotKeyChord chord(const char* text) {
    auto parsed = parse_hotkey(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : HotKeyChord{};
}

// From the rows: modifiers come first in a fixed order (SHIFT before LOGO, CTRL before ALT), Cmd
// and Super both become LOGO, and the key takes its lowercase or keysym name, such as "a",
// "Page_Up" or "minus".
TEST(ShortcutTrigger, ModifiersFirstThenTheKeysymName) {
    const std::pair<const char*, const char*> rows[] = {
        {"Cmd+Shift+A", "SHIFT+LOGO+a"}, {"Ctrl+Alt+F12", "CTRL+ALT+F12"},
        {"Super+Space", "LOGO+space"},   {"Ctrl+PageUp", "CTRL+Page_Up"},
        {"Alt+-", "ALT+minus"},          {"Shift+7", "SHIFT+7"},
    };
    for (const auto& [text, trigger] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(shortcut_trigger(chord(text)), trigger);
    }
}

// The fake portal as a child process: its lines as they come, and lines sent to it.
class FakePortal {
public:
    // The null option closes argv early, so without an option the script runs with no arguments.
    // Waiting for "ready" keeps the test from going on before the child says it is up.
    explicit FakePortal(const char* option = nullptr) {
        const gchar* argv[] = {"/usr/bin/python3", ZORVI_FAKE_PORTAL, option, nullptr};
        GError* error = nullptr;
        int in = -1;
        int out = -1;
        EXPECT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr,
                                             G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &m_pid,
                                             &in, &out, nullptr, &error));
        m_in = fdopen(in, "w");
        m_out = fdopen(out, "r");
        EXPECT_EQ(line(), "ready");
    }
    // G_SPAWN_DO_NOT_REAP_CHILD keeps m_pid valid until g_spawn_close_pid, so SIGTERM is sent to
    // the child and not to a reused id.
    ~FakePortal() {
        fclose(m_in);
        fclose(m_out);
        kill(m_pid, SIGTERM);
        g_spawn_close_pid(m_pid);
    }
    // Reads one line of at most 511 characters without its line feed; a longer line comes back in
    // pieces, and end of stream or a read error gives "".
    std::string line() {
        char buffer[512];
        if (fgets(buffer, sizeof buffer, m_out) == nullptr) {
            return "";
        }
        std::string text = buffer;
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    }
    // Flushing hands the line to the child at once instead of leaving it in this side's buffer.
    void send(const char* text) {
        fprintf(m_in, "%s\n", text);
        fflush(m_in);
    }

private:
    GPid m_pid = 0;
    FILE* m_in = nullptr;
    FILE* m_out = nullptr;
};

// Turns the default main context until `done` or two seconds have passed.
template <typename F> bool turn_until(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        // A non-blocking iteration lets the loop check done and the deadline often; the sleep
        // keeps it from spinning.
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // done() is asked once more so that a condition met right at the deadline still counts.
    return done();
}

// With "--bare" the test expects no GlobalShortcuts portal to be found.
TEST(HotKeysPortal, WithoutThePortalEveryRegistrationSaysHowToBindTheDesktopsOwnShortcut) {
    FakePortal portal("--bare");
    HotKeysPortal hotkeys;
    EXPECT_FALSE(hotkeys.binds_global_keys());
    auto registered = hotkeys.register_shortcut(chord("Cmd+Shift+A"));
    // ASSERT stops the test if registration succeeded, since error() is read next.
    ASSERT_FALSE(registered);
    EXPECT_EQ(registered.error().short_text(),
              "this desktop lets no program register a global shortcut (it has no "
              "GlobalShortcuts portal); bind the command ZORVI_CAPTURE=1 zorvi to a key in the "
              "desktop's own keyboard settings");
    EXPECT_FALSE(hotkeys.registered());
}

TEST(HotKeysPortal, BindsTheChordAndHandsOnItsPressesUntilUnregistered) {
    FakePortal portal;
    HotKeysPortal hotkeys;
    EXPECT_TRUE(hotkeys.binds_global_keys());
    std::vector<KeyState> events;
    hotkeys.set_handler([&](KeyState s) { events.push_back(s); });
    ASSERT_TRUE(hotkeys.register_shortcut(chord("Cmd+Shift+A")));
    // The fake portal writes one line per call it receives, so these lines check the calls and
    // their order: a session, then the binding of id "capture" to the trigger.
    EXPECT_EQ(portal.line(), "CreateSession");
    EXPECT_EQ(portal.line(), "BindShortcuts capture SHIFT+LOGO+a");
    EXPECT_EQ(hotkeys.registered(), chord("Cmd+Shift+A"));

    portal.send("activate capture");
    portal.send("deactivate capture");
    // A shortcut of another id is none of ours.
    portal.send("activate other");
    // Presses arrive through the main context, so it is turned until two events are in; the
    // "other" activation must add none.
    EXPECT_TRUE(turn_until([&] { return events.size() >= 2; }));
    EXPECT_EQ(events, (std::vector<KeyState>{KeyState::Pressed, KeyState::Released}));

    // A new chord takes a new session; the old one is closed.
    ASSERT_TRUE(hotkeys.register_shortcut(chord("Ctrl+Alt+F12")));
    // A chord replaces the old one by closing its session first; "Close " is followed by the
    // session's handle.
    EXPECT_TRUE(portal.line().starts_with("Close "));
    EXPECT_EQ(portal.line(), "CreateSession");
    EXPECT_EQ(portal.line(), "BindShortcuts capture CTRL+ALT+F12");
    ASSERT_TRUE(hotkeys.unregister_shortcut(chord("Ctrl+Alt+F12")));
    EXPECT_TRUE(portal.line().starts_with("Close "));
    EXPECT_FALSE(hotkeys.registered());
    events.clear();
    portal.send("activate capture");
    // A condition that never holds turns the loop for the full two seconds, so a late press would
    // have arrived before the check that none did.
    turn_until([] { return false; });
    EXPECT_TRUE(events.empty());
}

} // namespace
} // namespace zorvi
