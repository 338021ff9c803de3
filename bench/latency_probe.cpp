// Measures from outside the program how long the overlay takes to appear after the hot key.
// Reads one command a line from standard input and answers one line on standard output:
//   press  -> types Super+Shift+A through XTest and waits for an override-redirect window of
//             the screen's size to be mapped: "mapped MS" (from the key press), or "timeout"
//   escape -> types Escape and waits for that window to be unmapped: "unmapped MS" or "timeout"
// The times come from the monotonic clock: the press is stamped just before the key goes out,
// the map when its MapNotify arrives (the root window is watched with SubstructureNotifyMask).
#include <chrono>
#include <cstdio>
#include <iostream>
#include <poll.h>
#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Probe {
    ::Display* x = nullptr;
    Window root = 0;
    int screen_w = 0;
    int screen_h = 0;
    Window shown = 0;

    void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), down ? True : False, CurrentTime);
    }

    bool covers_screen(Window w) {
        XWindowAttributes a;
        if (XGetWindowAttributes(x, w, &a) == 0) {
            return false;
        }
        return a.override_redirect && a.width == screen_w && a.height == screen_h;
    }

    // Waits up to `seconds` for an event that `want` accepts; false on time-out.
    template <typename F> bool wait_event(double seconds, F want) {
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(seconds));
        while (Clock::now() < deadline) {
            while (XPending(x) > 0) {
                XEvent e;
                XNextEvent(x, &e);
                if (want(e)) {
                    return true;
                }
            }
            pollfd p{ConnectionNumber(x), POLLIN, 0};
            const double left = ms_between(Clock::now(), deadline);
            poll(&p, 1, left > 0 ? static_cast<int>(left) + 1 : 0);
        }
        return false;
    }

    void drain() {
        while (XPending(x) > 0) {
            XEvent e;
            XNextEvent(x, &e);
        }
    }

    std::string press() {
        drain();
        key(XK_Super_L, true);
        key(XK_Shift_L, true);
        XSync(x, False);
        const auto t0 = Clock::now();
        key(XK_a, true);
        XFlush(x);
        key(XK_a, false);
        key(XK_Shift_L, false);
        key(XK_Super_L, false);
        XFlush(x);
        Clock::time_point t1;
        const bool seen = wait_event(30.0, [&](const XEvent& e) {
            if (e.type != MapNotify || !e.xmap.override_redirect) {
                return false;
            }
            t1 = Clock::now();
            if (!covers_screen(e.xmap.window)) {
                return false;
            }
            shown = e.xmap.window;
            return true;
        });
        return seen ? "mapped " + std::to_string(ms_between(t0, t1)) : "timeout";
    }

    std::string escape() {
        const auto t0 = Clock::now();
        key(XK_Escape, true);
        key(XK_Escape, false);
        XFlush(x);
        Clock::time_point t1;
        const bool seen = wait_event(30.0, [&](const XEvent& e) {
            if (e.type != UnmapNotify || e.xunmap.window != shown) {
                return false;
            }
            t1 = Clock::now();
            return true;
        });
        return seen ? "unmapped " + std::to_string(ms_between(t0, t1)) : "timeout";
    }
};

} // namespace

int main() {
    Probe probe;
    probe.x = XOpenDisplay(nullptr);
    if (probe.x == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(probe.x, &event_base, &error_base, &major, &minor)) {
        std::fprintf(stderr, "the X server has no XTest\n");
        return 2;
    }
    probe.root = DefaultRootWindow(probe.x);
    probe.screen_w = DisplayWidth(probe.x, DefaultScreen(probe.x));
    probe.screen_h = DisplayHeight(probe.x, DefaultScreen(probe.x));
    XSelectInput(probe.x, probe.root, SubstructureNotifyMask);
    XSync(probe.x, False);
    std::cout << "ready" << std::endl;
    std::string command;
    while (std::getline(std::cin, command)) {
        if (command == "press") {
            std::cout << probe.press() << std::endl;
        } else if (command == "escape") {
            std::cout << probe.escape() << std::endl;
        } else {
            std::cout << "unknown" << std::endl;
        }
    }
    XCloseDisplay(probe.x);
    return 0;
}
