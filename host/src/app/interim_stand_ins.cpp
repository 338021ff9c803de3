/*
 * Gives start_capture a body that takes the app and does nothing.
 */
#include "app/interim_stand_ins.h"

namespace zorvi {

void start_capture(App& app) {
    (void)app;
}

} // namespace zorvi
