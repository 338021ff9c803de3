#pragma once

#include "base/result.h"
#include "context/app.h"
#include "platform/screen.h"
#include "records/records.h"

namespace zorvi {

// Grabs one display and converts it to RGBA on `workers` threads. Errors carry their own text
// only; the caller wraps them with the display.
// The frame is stored in blocks from `make_block`.
Result<DisplayFrame> grab_display(Screen& screen, const Display& display, unsigned workers,
                                  const BlockMaker& make_block = heap_block);

// Freezes every display into the current capture and tells each overlay that its frame is
// there. Main thread only; every outcome is logged.
void start_capture(App& app);

// The start-up check of the screen-recording permission, with its log line when it is missing.
void check_capture_access_at_startup(App& app);

} // namespace zorvi
