#pragma once

#include "base/result.h"
#include "context/app.h"
#include "platform/shell.h"
#include "records/records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvi {

// "overlay-" followed by the display identifier in decimal.
std::string overlay_label(uint32_t display_id);

// The hidden overlay window of one display: covering it exactly, above every other window,
// with the display's identifier as the page's `window.__ZORVI_MONITOR__`.
WindowDesc overlay_window(const Display& display);

// Makes sure that each of `displays` (the capture's own list, so that frames and windows always
// agree) has its overlay window: reuses them while the list is unchanged and none is missing,
// else closes every overlay window and builds them all again. Returns the number of displays.
// Main thread only.
Result<size_t> prepare_overlays(App& app, const std::vector<Display>& displays);

// The body of `overlay_ready`: shows, activates and focuses the display's overlay, logs how
// long the capture took to become visible and runs `App::overlay_shown`. Main thread only.
void show_overlay(App& app, uint32_t monitor, uint32_t fetch_ms, uint32_t draw_ms);

// Hides every overlay window and sends each `zorvi://reset`, so that its page reloads while
// hidden. Any thread.
void hide_overlays(App& app);
// Its two steps, for a caller with work to do between them: the windows go first, so that the
// screen shows the capture's end before anything is cleaned up.
void hide_overlay_windows(App& app);
void reset_overlay_pages(App& app);

// Start-up's pre-build of the overlay windows for the displays listed now, with its log line
// either way.
void prebuild_overlays_at_startup(App& app);

} // namespace zorvi
