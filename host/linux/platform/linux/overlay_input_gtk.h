#pragma once

// The pointer's way into the shell's windows: the press a drag-region move starts from, and the
// presses, releases and moves that decide which overlay holds the grab and the keys.
#include "platform/linux/shell_window_gtk.h"

namespace zorvi {

// Connects the view's pointer events of `w` (an overlay's also its crossings and moves).
void connect_pointer_input(ShellWindow& w, bool overlay);

} // namespace zorvi
