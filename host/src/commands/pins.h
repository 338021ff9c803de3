#pragma once

#include "base/result.h"
#include "context/app.h"
#include "platform/command.h"
#include "platform/shell.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zorvi {

// "pin-" followed by the counter in decimal.
std::string pin_label(uint32_t number);

// The window of one pinned image: borderless, transparent, not resizable, kept above ordinary
// windows (the overlays, being override-redirect, stay above it), on every workspace, without a
// taskbar entry, with a shadow. `x`, `y`, `width`, `height` are logical points; a position that
// is not finite leaves the placement to the shell, a size that is not finite becomes 1 point.
WindowDesc pin_window(const std::string& label, double x, double y, double width, double height);

// Takes the next pin number, stores `png` under its label (before the window exists, so the page
// finds it) and builds the window. A failed build returns the shell's error and leaves the entry
// and the used-up number behind. Main thread.
Result<void> open_pin_window(App& app, std::vector<uint8_t> png, double x, double y, double width,
                             double height);

// The pin page's commands; each acts on the calling window.
// The stored PNG as raw bytes, or "贴图不存在".
Reply get_pin(App& app, const CommandCall& call);
// The stored PNG onto the clipboard; "贴图不存在" or the clipboard copy's short error text.
Reply pin_copy(App& app, const CommandCall& call);
// Drops the stored PNG and asks the shell to close the window. Never fails.
Reply pin_close(App& app, const CommandCall& call);
// Has a pin window that goes without `pin_close` (closed by the window manager, Alt+F4) drop its
// image the way `pin_close` does; other windows are left alone.
void watch_closed_pins(App& app);
// Multiplies the window's logical width by `factor`, clamped to 40…8000, keeps the image's aspect
// ratio and the centre. Repeated zooms continue from the unrounded size and place the last one
// set, so the shell's whole pixels do not add up; the factor that asks for one image pixel per
// screen pixel gives the image's own size. The shell's error text of the first window query or
// change that fails.
Reply pin_scale(App& app, const CommandCall& call);

} // namespace zorvi
