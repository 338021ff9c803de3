#pragma once

// Entry points that the capture, settings and icon pieces provide. Until those pieces are in this
// tree, interim_stand_ins.cpp gives them bodies that do nothing visible; both files go when the
// real ones arrive.

#include "app/app.h"
#include "base/result.h"
#include "base/rgba_image.h"

namespace zorvi {

void start_capture(App& app);
void show_settings_window(App& app);
// The status item's 44 x 44 RGBA icon.
Result<RgbaImage> tray_icon_image();

} // namespace zorvi
