// Measures from outside the program, through X, how long the overlay takes to react to input.
// Reads one command a line from standard input and answers one line on standard output:
//   press [X Y]          -> types Super+Shift+A through XTest and waits for the pixel at (X, Y),
//                           by default (W/2, 33), a pixel of the mode bar, to change from what it
//                           showed before the press: "painted MS t0 US" (from the key press), or
//                           "timeout"
//   launch X Y CMD...    -> the same for a program that opens its overlay when started (another
//                           tool's capture command, as a desktop's key binding would start it):
//                           from the moment CMD is started
//   escape               -> types Escape and waits for that pixel to change again, the overlay
//                           gone from the screen: "gone MS t0 US" or "timeout"
//   move X Y [watch]     -> moves the pointer to (X, Y)
//   down [watch]         -> presses the first pointer button
//   up [watch]           -> releases it
//   key NAME [watch]     -> types the key of the keysym NAME ("Escape", "Return")
//   scan Y X0 X1 RRGGBB  -> "at X": the first x in [X0, X1) on row Y showing that colour, or
//                           "none"
//   pixel X Y            -> "rgb RRGGBB"
// A watch is "watch X Y W H": the rectangle is read before the event, and the answer is
// "changed MS t0 US" once any of its pixels shows something else (read every ~0.3 ms), or
// "timeout" after ten seconds; without a watch the answer is "done".
// US is the moment the event went out on the monotonic clock in microseconds, the clock of the
// program's stage trace (ZORVI_TRACE), so that its stages can be set beside each answer.
// The times come from the monotonic clock: the event is stamped just before it goes out, the
// map when its MapNotify arrives, a pixel when the read that shows it returns.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

std::string ms_text(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", ms);
    return text;
}

// " t0 US": the steady clock is CLOCK_MONOTONIC, which the stage trace reads too.
std::string t0_text(Clock::time_point t0) {
    return " t0 " + std::to_string(
                        std::chrono::duration_cast<std::chrono::microseconds>(t0.time_since_epoch())
                            .count());
}

struct Rect {
    int x = 0;
    int y = 0;
    int w = 1;
    int h = 1;
};

struct Probe {
    ::Display* x = nullptr;
    Window root = 0;
    int screen_w = 0;
    int screen_h = 0;
    // The pixel `reveal` watched for the last overlay it opened.
    Rect overlay_bar;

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

    Rect clipped(Rect r) const {
        r.x = std::max(0, std::min(r.x, screen_w - 1));
        r.y = std::max(0, std::min(r.y, screen_h - 1));
        r.w = std::max(1, std::min(r.w, screen_w - r.x));
        r.h = std::max(1, std::min(r.h, screen_h - r.y));
        return r;
    }

    // The rectangle's pixels as 0xRRGGBB, row by row.
    std::vector<unsigned long> read(Rect r) {
        std::vector<unsigned long> out;
        XImage* image = XGetImage(x, root, r.x, r.y, static_cast<unsigned>(r.w),
                                  static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return out;
        }
        out.reserve(static_cast<size_t>(r.w) * r.h);
        for (int j = 0; j < r.h; ++j) {
            for (int i = 0; i < r.w; ++i) {
                out.push_back(XGetPixel(image, i, j) & 0xffffffUL);
            }
        }
        XDestroyImage(image);
        return out;
    }

    // Polls `r` until it differs from `before`: the time of the read that showed it, or none
    // after `seconds`.
    std::optional<Clock::time_point> wait_change(Rect r, const std::vector<unsigned long>& before,
                                                 double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(seconds));
        while (Clock::now() < deadline) {
            const auto now = read(r);
            const auto seen = Clock::now();
            if (!now.empty() && now != before) {
                return seen;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return std::nullopt;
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

    // Opens an overlay with `open`, which answers the moment it started it, and waits for
    // `watch` to change: whether the overlay's window is mapped then or was mapped all along,
    // the pixel is what the user sees.
    template <typename F> std::string reveal(Rect watch, F open) {
        drain();
        const Rect bar = clipped(watch);
        const auto before = read(bar);
        const std::optional<Clock::time_point> started = open();
        if (!started) {
            return "failed";
        }
        const auto t0 = *started;
        const auto painted = wait_change(bar, before, 30.0);
        if (!painted) {
            return "timeout";
        }
        overlay_bar = bar;
        return "painted " + ms_text(ms_between(t0, *painted)) + t0_text(t0);
    }

    std::optional<Clock::time_point> hot_key() {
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
        return t0;
    }

    // Children started by `launch` that have ended.
    static void reap() {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }

    static std::optional<Clock::time_point> start(const std::vector<std::string>& argv) {
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        pid_t pid = 0;
        const auto t0 = Clock::now();
        if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
            return std::nullopt;
        }
        return t0;
    }

    // Types Escape and waits for the pixel the last overlay opened by `reveal` changed to
    // change again: the overlay has left the screen, unmapped or not.
    std::string escape() {
        const auto before = read(overlay_bar);
        const auto t0 = Clock::now();
        key(XK_Escape, true);
        key(XK_Escape, false);
        XFlush(x);
        const auto gone = wait_change(overlay_bar, before, 30.0);
        return gone ? "gone " + ms_text(ms_between(t0, *gone)) + t0_text(t0) : "timeout";
    }

    // Sends one input event, then waits for `watch` to change when there is one.
    template <typename F> std::string act(std::optional<Rect> watch, F send) {
        std::vector<unsigned long> before;
        if (watch) {
            before = read(*watch);
        }
        const auto t0 = Clock::now();
        send();
        XFlush(x);
        if (!watch) {
            XSync(x, False);
            return "done";
        }
        const auto changed = wait_change(*watch, before, 10.0);
        return changed ? "changed " + ms_text(ms_between(t0, *changed)) + t0_text(t0) : "timeout";
    }

    std::string scan(int y, int x0, int x1, unsigned long colour) {
        const Rect row = clipped({x0, y, x1 - x0, 1});
        const auto pixels = read(row);
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (pixels[i] == colour) {
                return "at " + std::to_string(row.x + static_cast<int>(i));
            }
        }
        return "none";
    }

    std::string run(const std::string& line) {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        std::vector<std::string> args;
        for (std::string word; in >> word;) {
            args.push_back(word);
        }
        std::optional<Rect> watch;
        for (size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "watch" && i + 4 < args.size()) {
                watch = clipped({std::stoi(args[i + 1]), std::stoi(args[i + 2]),
                                 std::stoi(args[i + 3]), std::stoi(args[i + 4])});
                args.resize(i);
                break;
            }
        }
        reap();
        if (verb == "press") {
            Rect bar{screen_w / 2, 33, 1, 1};
            if (args.size() == 2) {
                bar = {std::stoi(args[0]), std::stoi(args[1]), 1, 1};
            }
            return reveal(bar, [this] { return hot_key(); });
        }
        if (verb == "launch" && args.size() >= 3) {
            const Rect bar{std::stoi(args[0]), std::stoi(args[1]), 1, 1};
            const std::vector<std::string> argv(args.begin() + 2, args.end());
            return reveal(bar, [&] { return start(argv); });
        }
        if (verb == "escape") {
            return escape();
        }
        if (verb == "move" && args.size() == 2) {
            const int px = std::stoi(args[0]);
            const int py = std::stoi(args[1]);
            return act(watch, [&] { XTestFakeMotionEvent(x, -1, px, py, CurrentTime); });
        }
        if (verb == "down" || verb == "up") {
            const bool down = verb == "down";
            return act(watch,
                       [&] { XTestFakeButtonEvent(x, 1, down ? True : False, CurrentTime); });
        }
        if (verb == "key" && args.size() == 1) {
            const KeySym sym = XStringToKeysym(args[0].c_str());
            if (sym == NoSymbol) {
                return "unknown";
            }
            return act(watch, [&] {
                key(sym, true);
                key(sym, false);
            });
        }
        if (verb == "scan" && args.size() == 4) {
            return scan(std::stoi(args[0]), std::stoi(args[1]), std::stoi(args[2]),
                        std::stoul(args[3], nullptr, 16));
        }
        if (verb == "pixel" && args.size() == 2) {
            const auto p = read(clipped({std::stoi(args[0]), std::stoi(args[1]), 1, 1}));
            char text[16];
            std::snprintf(text, sizeof text, "rgb %06lx", p.empty() ? 0UL : p[0]);
            return text;
        }
        return "unknown";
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
        std::string answer;
        try {
            answer = probe.run(command);
        } catch (const std::exception&) {
            answer = "unknown";
        }
        std::cout << answer << std::endl;
    }
    XCloseDisplay(probe.x);
    return 0;
}
