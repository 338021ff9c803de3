#pragma once

#include "app/app.h"
#include "base/result.h"

namespace zorvi {

// The one-time setup step, run on the main thread when the event loop has started.
Result<void> setup_app(App& app);

} // namespace zorvi
