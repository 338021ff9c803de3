#include "app/setup.h"

#include "app/settings_window.h"
#include "base/log.h"

#include <cstdlib>

namespace zorvi {

Result<void> setup_app(App& app) {
    // Present with any value, the empty one included.
    if (std::getenv("ZORVI_OPEN_SETTINGS") != nullptr) {
        open_settings_at_startup(app);
    }
    return ok_result();
}

} // namespace zorvi
