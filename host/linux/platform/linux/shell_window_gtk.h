#pragma once

// One window of the GTK shell and what it remembers between events. Main thread only.
#include "platform/linux/shell_gtk.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>

namespace zorvi {

// The last primary press on a webview, which a drag-region move starts from.
struct PressInfo {
    bool valid = false;
    int button = 0;
    int root_x = 0;
    int root_y = 0;
    uint32_t time = 0;
};

struct ShellWindow {
    GtkShell::Impl* impl = nullptr;
    WindowDesc desc;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool close_pending = false;
    // Set when the program itself destroys the window, so that only other closes are reported.
    bool closing_by_program = false;
    // Names this window for deferred work: a successor may take the label before it runs.
    uint64_t serial = 0;
    // An overlay grabs keyboard and pointer while it is shown.
    bool wants_grab = false;
    // A hidden overlay stays mapped with nothing of it on the screen (see veil in shell_gtk).
    bool veiled = false;
    bool grabbed = false;
    int grab_attempts = 0;
    // Between a press and its release in an overlay: the grab reports every pointer event to
    // this window, wherever the pointer is.
    bool gesture = false;
    // Pressed in since it was shown: from the first press on, the keys stay where the user
    // pressed instead of following the pointer.
    bool pressed = false;
    // A shown toplevel asks for the focus again once the window manager has mapped it.
    bool focus_on_map = false;
    PressInfo press;
};

} // namespace zorvi
