#include "platform/linux/x_server_loss.h"

#include <X11/Xlib.h>
#include <unistd.h>
#include <utility>

namespace zorvi {
namespace {

// Xlib's handler takes no user data: what it needs lives here, set once by the main thread.
std::function<void()> g_clean_up;
XIOErrorHandler g_previous = nullptr;

int on_io_error(::Display* display) {
    if (g_clean_up) {
        auto clean_up = std::move(g_clean_up);
        clean_up();
    }
    if (g_previous != nullptr) {
        return g_previous(display);
    }
    _exit(1);
}

} // namespace

void clean_up_on_x_server_loss(std::function<void()> clean_up) {
    g_clean_up = std::move(clean_up);
    g_previous = XSetIOErrorHandler(on_io_error);
}

} // namespace zorvi
