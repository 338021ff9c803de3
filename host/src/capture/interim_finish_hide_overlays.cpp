// Stand-in for the overlay subsystem's hide_overlays until it is merged; the merge deletes this
// file.
#include "capture/overlays.h"

namespace zorvi {

void hide_overlays(App& app) {
    Shell& shell = *app.platform.shell;
    for (const auto& label : shell.window_labels()) {
        if (label.rfind("overlay-", 0) == 0) {
            shell.hide(label);
            shell.emit_to(label, "zorvi://reset", "null");
        }
    }
}

} // namespace zorvi
