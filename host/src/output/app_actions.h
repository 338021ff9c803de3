#pragma once

#include "platform/opener.h"
#include "platform/shell.h"

namespace zorvi {

// Brings the application to the front. Main thread.
void activate_app(Shell& shell);

// Opens the system's screen-recording privacy page; a failure is silent. Any thread.
void open_privacy_pane(Opener& opener);

} // namespace zorvi
