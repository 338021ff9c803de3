#include "app/setup.h"

#include "base/log.h"

namespace zorvi {

Result<void> setup_app(App& app) {
    (void)app;
    return ok_result();
}

} // namespace zorvi
