#pragma once

#include "app/app.h"

namespace zorvi {

// Hides every overlay window and sends each `zorvi://reset`, so that its page reloads while
// hidden. Any thread.
void hide_overlays(App& app);

} // namespace zorvi
