/*
 * Test helpers that build an App wired to a fake shell, clipboard and panels, with the overlay
 * window built and a capture of display 7 already open. A test builds a FinishWorld, makes a
 * CommandCall with raw_call or args_call (usually carrying finish_headers), runs a command on
 * world.app, then checks the reply through outcome and the world through capture_open,
 * overlay_visible and overlay_reset. The helpers small_png, bytes_of, file_bytes and files_in
 * supply payloads and read back what was written to disk.
 */
#pragma once

#include "context/app.h"
#include "fakes/fake_clipboard.h"
#include "fakes/fake_panels.h"
#include "fakes/fake_shell.h"
#include "output/png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvi {

using Headers = std::vector<std::pair<std::string, std::string>>;

// An application on fakes with one visible overlay (display 7: scale 2, origin (-1440, 0)) and
// an open capture of that display.
struct FinishWorld {
    // The fakes are declared before app, so they are built first and destroyed after it; the
    // constructor stores raw pointers to them in app.platform.
    FakeShell shell;
    FakeClipboard clipboard;
    FakePanels panels;
    App app;

    FinishWorld() {
        app.platform.shell = &shell;
        app.platform.clipboard = &clipboard;
        app.platform.panels = &panels;
        WindowDesc overlay;
        overlay.label = "overlay-7";
        overlay.page = "overlay.html";
        // A failed window build is only recorded, so the capture below is still opened.
        EXPECT_TRUE(shell.build_window(overlay).ok());
        open_capture();
    }

    void open_capture() {
        // The frame keeps its own copy of the pixels: its image is only a view into that copy.
        const RgbaImage pixels{4, 2, std::vector<uint8_t>(32, 255)};
        // The pixels are 4 x 2 RGBA, 4 * 2 * 4 = 32 bytes, all 255.
        DisplayFrame frame = make_frame(Display{7, -1440, 0, 2, 1}, pixels);
        CaptureSession session;
        session.frames.push_back(std::move(frame));
        session.started = mono_now();
        // A test can call this again to put a capture back after a command has ended one.
        app.state.session.set(std::move(session));
    }

    void set_language(const std::string& language) {
        app.state.config.with([&](Config& c) { c.general.language = language; });
    }

    bool capture_open() { return app.state.session.get().has_value(); }
    // at() throws std::out_of_range if no window with this label was ever built.
    bool overlay_visible() { return shell.windows.at("overlay-7").visible; }
    // Scans the whole event log, so a reset sent earlier in the test also counts.
    bool overlay_reset() {
        for (const auto& e : shell.events) {
            if (e.label == "overlay-7" && e.event == "zorvi://reset" && e.payload == "null") {
                return true;
            }
        }
        return false;
    }
};

// A 400 x 300 selection at (100, 50) on monitor 7, with every value passed as a string.
inline Headers finish_headers(const std::string& action) {
    return {{"x-action", action}, {"x-monitor", "7"}, {"x-x", "100"},
            {"x-y", "50"},        {"x-w", "400"},     {"x-h", "300"}};
}

// The caller defaults to the overlay's label, so the call looks as if it came from the overlay
// window; the body is raw bytes.
inline CommandCall raw_call(const std::string& name, std::vector<uint8_t> body,
                            Headers headers = {}, std::string caller = "overlay-7") {
    CommandCall call;
    call.name = name;
    call.caller_label = std::move(caller);
    call.payload = std::move(body);
    call.headers = std::move(headers);
    return call;
}

// Passing std::nullopt as the caller makes a call with no caller label.
inline CommandCall args_call(const std::string& name, nlohmann::json args,
                             std::optional<std::string> caller) {
    CommandCall call;
    call.name = name;
    call.caller_label = std::move(caller);
    call.payload = std::move(args);
    return call;
}

// "ok <string>", "null", "bytes <n>" or "error <text>", so that a row's expectation is one
// literal.
inline std::string outcome(const Reply& reply) {
    // A JSON string reply such as "\"done\"" becomes "ok done"; any other JSON, such as {"a":1},
    // becomes "json {"a":1}".
    switch (reply.kind) {
    case Reply::Kind::Null:
        return "null";
    case Reply::Kind::Json: {
        // nlohmann::json::parse throws if the reply text is not valid JSON.
        auto v = nlohmann::json::parse(reply.text);
        return v.is_string() ? "ok " + v.get<std::string>() : "json " + reply.text;
    }
    case Reply::Kind::Bytes:
        return "bytes " + std::to_string(reply.bytes.size());
    case Reply::Kind::Error:
        return "error " + reply.text;
    }
    // Reached only if kind holds a value outside the four enumerators.
    return "?";
}

// A real 2 x 1 PNG whose first pixel carries `red`, so two of them differ.
inline std::vector<uint8_t> small_png(uint8_t red = 10) {
    // 2 x 1 RGBA is 8 bytes, one group of four per pixel.
    auto png = encode_png(RgbaImage{2, 1, {red, 20, 30, 255, 40, 50, 60, 255}});
    EXPECT_TRUE(png.ok());
    // If encoding fails, the failure is recorded and an empty vector is returned.
    return png.ok() ? *png : std::vector<uint8_t>{};
}

inline std::vector<uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

inline std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
    // A missing file leaves the stream failed, which yields an empty vector.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    // The error_code overload makes a missing folder yield an empty list instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        out.push_back(entry.path());
    }
    // Sorting makes the order fixed, since directory_iterator's order is unspecified.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace zorvi
