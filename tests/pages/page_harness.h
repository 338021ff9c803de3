#pragma once

// Loads pages into the real window shell (GTK + WebKitGTK) with a scripted host in place of the
// program's commands, and counts checks. One harness per test process, on its main thread.
#include "dir_assets.h"
#include "scriptable_shell.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zorvi::pages {

// Answers commands from a script and records every call it was given.
class ScriptedHost {
public:
    // The call without its responder, as the host received it.
    struct Seen {
        std::string name;
        std::optional<std::string> caller_label;
        std::variant<nlohmann::json, std::vector<uint8_t>> payload;
        std::vector<std::pair<std::string, std::string>> headers;
    };

    // `name` is answered by `body`, which owns the call and replies when it likes.
    void on(std::string name, std::function<void(CommandCall)> body);
    // `name` is answered with the same reply every time.
    void answer(std::string name, Reply reply);
    CommandHandler handler();

    std::vector<Seen> calls;

private:
    std::map<std::string, std::function<void(CommandCall)>> m_bodies;
};

class PageHarness {
public:
    // Serves `page_dir` under zorvi://localhost/ and injects the shell's real page script.
    explicit PageHarness(std::filesystem::path page_dir);
    // Closes what is left and gives the web processes a moment to end before the display goes.
    ~PageHarness();
    PageHarness(const PageHarness&) = delete;
    PageHarness& operator=(const PageHarness&) = delete;

    GtkShell& shell() { return *m_shell; }
    ScriptedHost& host() { return m_host; }

    // Runs the main loop until `done` holds or `timeout_ms` passes; answers `done()`.
    bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000);
    // Spins the main loop for `ms` milliseconds.
    void settle(int ms);
    // The JSON value the async function `body` resolves with in the page of `label`
    // ("undefined" for none), or "error: " and the failure.
    std::string eval(std::string_view label, std::string body, int timeout_ms = 5000);
    // Builds the window and waits until its page has loaded; false on a failure or a time-out.
    bool open(const WindowDesc& desc, int timeout_ms = 10000);
    // Waits until the page of `label` has loaded the address `uri` completely.
    bool wait_loaded(std::string_view label, std::string_view uri, int timeout_ms = 10000);

    // Runs xdotool with `args` on the harness's display and waits for it; false on a failure.
    bool xdotool(const std::vector<std::string>& args);

    void check(const std::string& what, bool ok, const std::string& detail = "");
    void expect_eq(const std::string& what, const std::string& actual, const std::string& expected);
    // Writes "N passed, M failed" and answers the exit status: 0 when nothing failed.
    int report();

private:
    DirAssetSource m_pages;
    std::unique_ptr<ScriptableShell> m_shell;
    ScriptedHost m_host;
    int m_passed = 0;
    int m_failed = 0;
};

// The shell's page script from the source tree.
std::string bridge_script();

} // namespace zorvi::pages
