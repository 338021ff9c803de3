#pragma once

#include "base/result.h"
#include "context/app.h"
#include "platform/command.h"
#include "platform/shell.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvi {

// "pin-" followed by the counter in decimal.
std::string pin_label(uint32_t number);

// The window of one pinned image: borderless, transparent, not resizable, kept above ordinary
// windows (the overlays, being override-redirect, stay above it), on every workspace, without a
// taskbar entry, with a shadow. It is built hidden and shown once its page has drawn its image
// (`pin_ready`), as an overlay is: without a compositor a transparent window shows black until
// its page has drawn. `x`, `y`, `width`, `height` are logical points; a position that is not
// finite leaves the placement to the shell, a size that is not finite becomes 1 point.
WindowDesc pin_window(const std::string& label, double x, double y, double width, double height);

// Takes the next pin number, stores `png` under its label (before the window exists, so the page
// finds it) and builds the window. The window shows when its page says it is ready, or after
// `k_pin_show_fallback` on the asynchronous runtime when the page never says so. A failed build
// returns the shell's error and leaves the entry and the used-up number behind. Main thread.
Result<void> open_pin_window(App& app, std::vector<uint8_t> png, double x, double y, double width,
                             double height);

// How long a pin whose page never reports ready (it could not get its image) waits before it
// shows anyway.
inline constexpr std::chrono::milliseconds k_pin_show_fallback{4000};

// The pin page's commands; each acts on the calling window.
// Shows the calling pin once its page has drawn its image; a window that is no live pin or is
// already shown is left alone. Replies null.
Reply pin_ready(App& app, const CommandCall& call);
// The stored PNG as raw bytes, or "贴图不存在".
Reply get_pin(App& app, const CommandCall& call);
// The stored PNG onto the clipboard; "贴图不存在" or the clipboard copy's short error text.
Reply pin_copy(App& app, const CommandCall& call);
// Drops the stored PNG and asks the shell to close the window. Never fails.
Reply pin_close(App& app, const CommandCall& call);
// Has a pin window that goes without `pin_close` (closed by the window manager, Alt+F4) drop its
// image the way `pin_close` does; other windows are left alone.
void watch_closed_pins(App& app);
// Multiplies the logical width of the pin window `label` by `factor`, clamped to 40…8000, keeps
// the image's aspect ratio and the centre. Repeated zooms continue from the unrounded size and
// place the last one set, so the shell's whole pixels do not add up; the factor that asks for one
// image pixel per screen pixel gives the image's own size. The shell's error text of the first
// window query or change that fails.
Reply pin_scale(App& app, const std::string& label, double factor);

} // namespace zorvi
