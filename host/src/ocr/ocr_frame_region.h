#pragma once

#include "base/result.h"
#include "context/app.h"
#include "platform/command.h"
#include "platform/recognizer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zorvi {

// Recognises a rectangle (physical pixels) of the current capture's frame of `monitor`. The
// crop goes through a temporary PNG file of its own, created exclusively and removed after
// the recognition. The error's short text is the reply text.
Result<std::vector<OcrLine>> ocr_frame_region(App& app, uint32_t monitor, uint32_t x, uint32_t y,
                                              uint32_t width, uint32_t height);

// [{"text":…,"x":…,"y":…,"w":…,"h":…},…] in the given order.
std::string ocr_lines_json(const std::vector<OcrLine>& lines);

// The command: runs on app.pool and replies through the call's responder.
void ocr_region(App& app, CommandCall call);

} // namespace zorvi
