#pragma once

#include <functional>

namespace zorvi {

// Runs `clean_up` when the connection to the X server is lost, before GDK's own handler ends
// the process (it exits from inside Xlib, so no destructor runs). Call after gtk_init, which
// installs GDK's handler; main thread, once.
void clean_up_on_x_server_loss(std::function<void()> clean_up);

} // namespace zorvi
