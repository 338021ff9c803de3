#pragma once

#include "base/result.h"
#include "context/app.h"
#include "platform/command.h"
#include "platform/recognizer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zorvi {

// A rectangle in physical pixels of the frame of one display of the capture.
struct FrameRegion {
    uint32_t monitor = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Recognises a region of the current capture, clamped to its frame. The crop goes through a
// temporary PNG file of its own, created exclusively and removed after the recognition. The
// error's short text is the reply text.
Result<std::vector<OcrLine>> ocr_frame_region(App& app, const FrameRegion& region);

// [{"text":…,"x":…,"y":…,"w":…,"h":…},…] in the given order.
std::string ocr_lines_json(const std::vector<OcrLine>& lines);

// The command, with the region the dispatcher read: runs on app.pool and replies through the
// call's responder.
void ocr_region(App& app, CommandCall call, const FrameRegion& region);

} // namespace zorvi
