/*
 * Tells whether GTK's X11 display is served by XWayland, first by looking for the XWAYLAND
 * extension and then by scanning the names of the RandR outputs.
 */
#include "platform/linux/xwayland_check.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>

#include <cstring>

namespace zorvi {

bool x_server_is_xwayland() {
    GdkDisplay* gdk_display = gdk_display_get_default();
    if (gdk_display == nullptr || !GDK_IS_X11_DISPLAY(gdk_display)) {
        return false;
    }
    Display* display = gdk_x11_display_get_xdisplay(gdk_display);
    int opcode = 0;
    int event = 0;
    int error = 0;
    // RandR output names are read only when the extension is absent.
    if (XQueryExtension(display, "XWAYLAND", &opcode, &event, &error)) {
        return true;
    }
    XRRScreenResources* resources =
        XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (resources == nullptr) {
        return false;
    }
    bool found = false;
    for (int i = 0; i < resources->noutput && !found; ++i) {
        if (XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[i])) {
            // Only the first 8 characters are compared, so XWAYLAND0 and XWAYLAND1 both match. The
            // loop stops at the first match, and each output info is freed.
            found = std::strncmp(info->name, "XWAYLAND", 8) == 0;
            XRRFreeOutputInfo(info);
        }
    }
    XRRFreeScreenResources(resources);
    return found;
}

} // namespace zorvi
