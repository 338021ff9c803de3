#pragma once

#include "base/rgba_image.h"
#include "context/app.h"
#include "platform/command.h"

#include <cstdint>
#include <vector>

namespace zorvi {

// `get_frame` (monitor): the frame of one display of the open capture, as raw bytes.
Reply get_frame(App& app, uint32_t monitor);
// `cancel_capture`: ends the capture, if any, and hides the overlays.
Reply cancel_capture(App& app, const CommandCall& call);

} // namespace zorvi
