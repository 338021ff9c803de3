/*
 * ScriptedHost records each command the pages send and runs the body registered for its name.
 * PageHarness builds a ScriptableShell that serves the page folder with the real bridge script and
 * routes its commands to that host. It drives the GLib main loop itself in wait_until, so eval,
 * wait_loaded and open can wait for asynchronous page answers on the one test thread. check and
 * expect_eq count results, and report turns the counts into the exit status.
 */
#include "page_harness.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace zorvi::pages {

void ScriptedHost::on(std::string name, std::function<void(CommandCall)> body) {
    m_bodies[std::move(name)] = std::move(body);
}

void ScriptedHost::answer(std::string name, Reply reply) {
    on(std::move(name), [reply](CommandCall call) { call.responder->reply(reply); });
}

CommandHandler ScriptedHost::handler() {
    return [this](CommandCall call) {
        // The call is recorded before the lookup, so commands with no registered body are recorded
        // too; those answer false to the shell.
        calls.push_back({call.name, call.caller_label, call.payload, call.headers});
        auto it = m_bodies.find(call.name);
        if (it == m_bodies.end()) {
            return false;
        }
        it->second(std::move(call));
        return true;
    };
}

std::string bridge_script() {
    // A missing file reads as an empty script rather than an error.
    std::ifstream in(std::string(ZORVI_SOURCE_DIR) + "/ui/shell/bridge.js", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

PageHarness::PageHarness(std::filesystem::path page_dir) : m_pages(std::move(page_dir)) {
    gtk_init(nullptr, nullptr);
    m_shell = std::make_unique<ScriptableShell>(m_pages, bridge_script());
    // The handler captures the host by pointer, so it relies on m_host living at the same address
    // as the harness.
    m_shell->set_command_handler(m_host.handler());
}

PageHarness::~PageHarness() {
    for (const auto& label : m_shell->window_labels()) {
        m_shell->close(label);
    }
    // The result is ignored: if windows are still open after the default five seconds, destruction
    // goes on anyway.
    wait_until([&] { return m_shell->window_labels().empty(); });
    settle(300);
}

bool PageHarness::wait_until(const std::function<bool()>& done, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            // Checks once more so that a condition that became true right at the deadline still
            // counts.
            return done();
        }
        // Never block for long, so the time-out holds even when nothing happens.
        if (!g_main_context_iteration(nullptr, FALSE)) {
            g_usleep(1000);
        }
    }
    return true;
}

void PageHarness::settle(int ms) {
    wait_until([] { return false; }, ms);
}

std::string PageHarness::eval(std::string_view label, std::string body, int timeout_ms) {
    // The page writes the JSON itself: values that cross to the host as objects lose their key
    // order on the way.
    std::string wrapped =
        "const value = await (async () => {\n" + body +
        "\n})();\nreturn value === undefined ? 'undefined' : JSON.stringify(value);";
    // Shared ownership lets a callback that arrives after a time-out still write its result, after
    // eval has already returned.
    auto result = std::make_shared<std::optional<std::string>>();
    m_shell->call_script(label, std::move(wrapped), [result](Result<std::string> r) {
        if (!r) {
            *result = "error: " + r.error().long_text();
            return;
        }
        // The page returns JSON.stringify's text, and the shell hands it over JSON-encoded once
        // more. For {a:1}, parsing "\"{\\\"a\\\":1}\"" yields the text {"a":1}. Without
        // exceptions, invalid JSON gives a non-string value and so the "not a text" error.
        auto text = nlohmann::json::parse(*r, nullptr, false);
        *result = text.is_string() ? text.get<std::string>() : "error: not a text: " + *r;
    });
    if (!wait_until([&] { return result->has_value(); }, timeout_ms)) {
        return "error: no answer in time";
    }
    return **result;
}

bool PageHarness::wait_loaded(std::string_view label, std::string_view uri, int timeout_ms) {
    const std::string expected = nlohmann::json(std::string(uri) + " complete").dump();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        // Each probe has its own one-second limit, so a page that is still loading cannot use up
        // the whole budget. Error texts simply do not match.
        if (eval(label, "return location.href + ' ' + document.readyState", 1000) == expected) {
            return true;
        }
        settle(20);
    }
    return false;
}

bool PageHarness::open(const WindowDesc& desc, int timeout_ms) {
    if (auto r = m_shell->build_window(desc); !r) {
        std::fprintf(stderr, "building %s failed: %s\n", desc.label.c_str(),
                     r.error().long_text().c_str());
        return false;
    }
    // The full location.href must match, so the page has to stay at exactly this address.
    return wait_loaded(desc.label, "zorvi://localhost/" + desc.page, timeout_ms);
}

bool PageHarness::xdotool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string program = "xdotool";
    argv.push_back(program.data());
    // g_spawn_sync takes non-const char pointers, so the arguments are copied into strings the
    // vector can point into and that outlive the call.
    std::vector<std::string> copies = args;
    for (auto& a : copies) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    int status = 0;
    GError* error = nullptr;
    bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                            nullptr, nullptr, &status, &error);
    g_clear_error(&error);
    // True only when the program could be started and exited successfully.
    return ran && g_spawn_check_wait_status(status, nullptr);
}

void PageHarness::check(const std::string& what, bool ok, const std::string& detail) {
    if (ok) {
        ++m_passed;
        std::printf("ok    %s\n", what.c_str());
    } else {
        ++m_failed;
        std::printf("FAIL  %s %s\n", what.c_str(), detail.c_str());
    }
    // Flushing keeps each result line in order with the output of other writers to the same
    // terminal.
    std::fflush(stdout);
}

void PageHarness::expect_eq(const std::string& what, const std::string& actual,
                            const std::string& expected) {
    check(what, actual == expected,
          "\n      got:      " + actual + "\n      expected: " + expected);
}

int PageHarness::report() {
    std::printf("%d passed, %d failed\n", m_passed, m_failed);
    std::fflush(stdout);
    return m_failed == 0 ? 0 : 1;
}

} // namespace zorvi::pages
