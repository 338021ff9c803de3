#pragma once

#include "base/result.h"
#include "context/app.h"
#include "platform/command.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorvi {

// The shortest decimal text that reads back to the same value, never with an exponent and
// without a fraction for a whole value: 400, 12.5.
std::string number_text(double value);

// The command that ends a capture with a result: the PNG of the finished selection as the raw
// body, `x-action` ("copy", "save", "pin"), `x-monitor` and the selection `x-x`, `x-y`, `x-w`,
// `x-h` in the frame's pixels as headers. Replies the result text or an error text. Main thread.
Reply finish_capture(App& app, const CommandCall& call);

// The most bytes its PNG body may hold: the largest PNG of a frame of the open capture, and at
// least that of a 3840 × 2160 frame.
size_t finish_capture_body_limit(App& app);

} // namespace zorvi
