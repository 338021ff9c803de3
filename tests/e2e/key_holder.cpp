// Another X client that holds Super+Shift+A (plain, no lock keys) until its standard input
// closes, so that a later grab of the same key is refused.
#include <cstdio>

#include <X11/Xlib.h>
#include <X11/keysym.h>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    KeyCode a = XKeysymToKeycode(display, XK_a);
    XGrabKey(display, a, Mod4Mask | ShiftMask, DefaultRootWindow(display), False, GrabModeAsync,
             GrabModeAsync);
    XSync(display, False);
    std::printf("holding\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    XCloseDisplay(display);
    return 0;
}
