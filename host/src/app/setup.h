#pragma once

#include "base/result.h"
#include "context/app.h"

namespace zorvi {

// The one-time setup step, run on the main thread when the event loop has started.
Result<void> setup_app(App& app);

} // namespace zorvi
