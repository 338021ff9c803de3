#pragma once

#include "base/worker_pool.h"
#include "context/app_state.h"
#include "context/session_kind.h"
#include "platform/clipboard.h"
#include "platform/hotkeys.h"
#include "platform/login_item.h"
#include "platform/notices.h"
#include "platform/opener.h"
#include "platform/panels.h"
#include "platform/recognizer.h"
#include "platform/screen.h"
#include "platform/shell.h"
#include "platform/tray.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>

namespace zorvi {

// The platform bundle: one implementation of each seam, built by the composition root (main) or
// by a test from fakes. Pointers are never null in a running program.
struct Platform {
    Shell* shell = nullptr;
    Recognizer* recognizer = nullptr;
    HotKeys* hotkeys = nullptr;
    LoginItem* login_item = nullptr;
    Clipboard* clipboard = nullptr;
    Panels* panels = nullptr;
    Opener* opener = nullptr;
    Tray* tray = nullptr;
    Screen* screen = nullptr;
    Notices* notices = nullptr;
};

// The application handle that commands, menu handlers and the self-test reach everything through.
struct App {
    Platform platform;
    AppState state;
    // The asynchronous runtime.
    WorkerPool* pool = nullptr;
    // Started by each overlay that reports ready while the self-test runs; empty: no loop.
    std::function<void(App& app, uint32_t monitor)> selftest_loop;
    // Run on the main thread once an overlay is on screen, when its first show no longer needs
    // the processors (the recogniser loads its models then); empty: nothing.
    std::function<void(App& app)> overlay_shown;
    // Self-test passes ended so far, by the loops of every display together.
    std::atomic<uint32_t> selftest_passes{0};
    // Self-test passes begun and not yet ended: the capture they read stays until the last ends.
    std::atomic<uint32_t> selftest_passes_running{0};
    // File panels open now (see ModalPanels): no capture starts over one.
    std::atomic<int> open_panels{0};
    // The recogniser's models go back after this long without a capture or a recognition
    // (ocr/recognizer_upkeep); each use counts one up, so that an earlier timer sees it was not
    // the last.
    std::chrono::milliseconds recognizer_quiet{30000};
    std::atomic<uint64_t> recognizer_uses{0};
    // Set once by the composition root before the loop starts.
    SessionKind session = SessionKind::X11;
};

// The program tests itself without a user while ZORVI_SELFTEST is present, with any value. The
// overlays read it as well as the self-test, so it sits with the context both reach.
inline bool selftest_enabled() {
    return std::getenv("ZORVI_SELFTEST") != nullptr;
}

} // namespace zorvi
