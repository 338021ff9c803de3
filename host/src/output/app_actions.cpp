/*
 * Forwards app activation to the Shell and the privacy page to the Opener.
 */
#include "output/app_actions.h"

namespace zorvi {

void activate_app(Shell& shell) {
    shell.activate_app();
}

void open_privacy_pane(Opener& opener) {
    opener.open_privacy_pane();
}

} // namespace zorvi
