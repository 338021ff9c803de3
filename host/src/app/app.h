#pragma once

#include "app/app_state.h"
#include "base/worker_pool.h"
#include "platform/clipboard.h"
#include "platform/opener.h"
#include "platform/panels.h"
#include "platform/recognizer.h"
#include "platform/shell.h"

namespace zorvi {

// The platform bundle: one implementation of each seam, built by the composition root (main) or
// by a test from fakes. Pointers are never null in a running program.
struct Platform {
    Shell* shell = nullptr;
    Recognizer* recognizer = nullptr;
    Clipboard* clipboard = nullptr;
    Panels* panels = nullptr;
    Opener* opener = nullptr;
};

// The application handle that commands, menu handlers and the self-test reach everything through.
struct App {
    Platform platform;
    AppState state;
    // The asynchronous runtime.
    WorkerPool* pool = nullptr;
};

} // namespace zorvi
