#pragma once

// The capture start comes with the capture pipeline; until it is in this tree,
// interim_stand_ins.cpp gives it a body that does nothing. Both files go when it arrives.

#include "app/app.h"

namespace zorvi {

void start_capture(App& app);

} // namespace zorvi
