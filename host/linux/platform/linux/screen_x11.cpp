#include "platform/linux/screen_x11.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include <gdk/gdk.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace zorvi {
namespace {

// Xlib reports protocol errors through one process-wide callback without user data, so the
// display whose errors are being collected has to live here. Errors of every other connection
// (GTK's among them) go on to the handler that was installed before.
struct TrapState {
    std::mutex mutex;
    ::Display* display = nullptr;
    bool hit = false;
    XErrorHandler previous = nullptr;
};
TrapState g_trap;

int collect_x_error(::Display* display, XErrorEvent* event) {
    if (display == g_trap.display) {
        g_trap.hit = true;
        return 0;
    }
    return g_trap.previous != nullptr ? g_trap.previous(display, event) : 0;
}

// Collects the protocol errors of one connection for as long as it lives, so that a refused
// request becomes a failed grab instead of Xlib's default handler ending the process.
class ErrorTrap {
public:
    explicit ErrorTrap(::Display* display) : m_lock(g_trap.mutex), m_display(display) {
        XSync(display, False);
        g_trap.display = display;
        g_trap.hit = false;
        g_trap.previous = XSetErrorHandler(collect_x_error);
    }
    ~ErrorTrap() {
        XSync(m_display, False);
        XSetErrorHandler(g_trap.previous);
        g_trap.display = nullptr;
        g_trap.previous = nullptr;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Whether any request sent so far failed.
    bool failed() {
        XSync(m_display, False);
        return g_trap.hit;
    }

private:
    std::unique_lock<std::mutex> m_lock;
    ::Display* m_display;
};

struct Monitor {
    uint32_t id = 0;
    bool primary = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct Rect {
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
};

bool has_readable_layout(const XImage& image) {
    return image.bits_per_pixel == 32 && image.byte_order == LSBFirst &&
           image.red_mask == 0xff0000 && image.green_mask == 0xff00 && image.blue_mask == 0xff &&
           image.bytes_per_line >= image.width * 4;
}

std::optional<GrabFailure> hand_out(const XImage& image, const ImageUser& use) {
    if (!has_readable_layout(image)) {
        return GrabFailure::NoPixels;
    }
    ScreenImage view;
    view.width = static_cast<uint32_t>(image.width);
    view.height = static_cast<uint32_t>(image.height);
    view.stride = static_cast<size_t>(image.bytes_per_line);
    view.bytes = {reinterpret_cast<const uint8_t*>(image.data), view.stride * view.height};
    use(view);
    return std::nullopt;
}

} // namespace

struct ScreenX11::Impl {
    std::mutex mutex;
    ::Display* display = nullptr;
    ::Window root = 0;
    bool randr = false;
    bool shm = false;
    // GTK's window scale (GDK_SCALE or the desktop's setting), one for the whole X screen.
    double scale = 1.0;

    // The server's monitors, primary first; a failure code when it cannot be asked.
    int monitors(bool active_only, std::vector<Monitor>& out) {
        out.clear();
        if (display == nullptr) {
            return 1;
        }
        if (!randr) {
            return 2;
        }
        int count = -1;
        XRRMonitorInfo* infos = XRRGetMonitors(display, root, active_only ? True : False, &count);
        if (count < 0) {
            return 3;
        }
        for (int i = 0; i < count && infos != nullptr; ++i) {
            const XRRMonitorInfo& info = infos[i];
            Monitor m;
            m.id = static_cast<uint32_t>(info.noutput > 0 ? info.outputs[0] : info.name);
            m.primary = info.primary != False;
            m.x = info.x;
            m.y = info.y;
            m.width = info.width;
            m.height = info.height;
            out.push_back(m);
        }
        if (infos != nullptr) {
            XRRFreeMonitors(infos);
        }
        std::stable_partition(out.begin(), out.end(), [](const Monitor& m) { return m.primary; });
        return 0;
    }

    std::optional<Monitor> find(uint32_t id) {
        std::vector<Monitor> all;
        if (monitors(false, all) != 0) {
            return std::nullopt;
        }
        for (const auto& m : all) {
            if (m.id == id) {
                return m;
            }
        }
        return std::nullopt;
    }

    DisplayIdList list(bool active_only, uint32_t max) {
        std::lock_guard lock(mutex);
        std::vector<Monitor> all;
        DisplayIdList out;
        out.code = monitors(active_only, all);
        for (const auto& m : all) {
            if (out.ids.size() < max) {
                out.ids.push_back(m.id);
            }
        }
        return out;
    }

    // The monitor's rectangle inside the root window; none when nothing of it is inside.
    std::optional<Rect> visible_rect(const Monitor& m) {
        ::Window unused_root = 0;
        int rx = 0;
        int ry = 0;
        unsigned rw = 0;
        unsigned rh = 0;
        unsigned border = 0;
        unsigned depth = 0;
        if (XGetGeometry(display, root, &unused_root, &rx, &ry, &rw, &rh, &border, &depth) == 0) {
            return std::nullopt;
        }
        const long left = std::max<long>(m.x, 0);
        const long top = std::max<long>(m.y, 0);
        const long right = std::min<long>(long{m.x} + m.width, rw);
        const long bottom = std::min<long>(long{m.y} + m.height, rh);
        if (right <= left || bottom <= top) {
            return std::nullopt;
        }
        return Rect{static_cast<int>(left), static_cast<int>(top),
                    static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top)};
    }

    // The shared segment, kept between grabs: a fresh one costs a page fault per page on both
    // sides at every grab, which at 3840 × 2160 is most of the grab.
    XShmSegmentInfo segment{};
    size_t segment_size = 0;

    void release_segment() {
        if (segment_size == 0) {
            return;
        }
        XShmDetach(display, &segment);
        XSync(display, False);
        shmdt(segment.shmaddr);
        segment = XShmSegmentInfo{};
        segment_size = 0;
    }

    // A segment of at least `size` bytes that the server has attached; false when shared memory
    // cannot be used.
    bool ensure_segment(size_t size) {
        if (segment_size >= size) {
            return true;
        }
        release_segment();
        XShmSegmentInfo fresh{};
        fresh.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (fresh.shmid < 0) {
            return false;
        }
        fresh.shmaddr = static_cast<char*>(shmat(fresh.shmid, nullptr, 0));
        // Removed now, freed by the system once both sides have detached.
        shmctl(fresh.shmid, IPC_RMID, nullptr);
        if (fresh.shmaddr == reinterpret_cast<char*>(-1)) {
            return false;
        }
        fresh.readOnly = False;
        ErrorTrap trap(display);
        if (XShmAttach(display, &fresh) == 0 || trap.failed()) {
            shmdt(fresh.shmaddr);
            // A server that cannot reach our memory (another host, another namespace) never
            // will: stay with the plain request from now on.
            shm = false;
            return false;
        }
        segment = fresh;
        segment_size = size;
        return true;
    }

    // Whether shared memory worked; when not, the plain request is to be tried.
    bool grab_shared(const Rect& r, const ImageUser& use, std::optional<GrabFailure>& failure) {
        const int screen = DefaultScreen(display);
        XImage* image = XShmCreateImage(display, DefaultVisual(display, screen),
                                        static_cast<unsigned>(DefaultDepth(display, screen)),
                                        ZPixmap, nullptr, &segment, r.width, r.height);
        if (image == nullptr) {
            return false;
        }
        if (!ensure_segment(static_cast<size_t>(image->bytes_per_line) * r.height)) {
            XDestroyImage(image);
            return false;
        }
        // The image was made before the segment may have changed; it reads from the current one.
        image->data = segment.shmaddr;
        image->obdata = reinterpret_cast<char*>(&segment);
        bool got = false;
        {
            ErrorTrap trap(display);
            got = XShmGetImage(display, root, image, r.x, r.y, AllPlanes) != 0 && !trap.failed();
        }
        // The pixels are read where the server put them, with no copy of our own.
        failure = got ? hand_out(*image, use) : GrabFailure::NoImage;
        image->data = nullptr;
        XDestroyImage(image);
        return true;
    }

    std::optional<GrabFailure> grab_plain(const Rect& r, const ImageUser& use) {
        XImage* image = nullptr;
        {
            ErrorTrap trap(display);
            image = XGetImage(display, root, r.x, r.y, r.width, r.height, AllPlanes, ZPixmap);
            if (image != nullptr && trap.failed()) {
                XDestroyImage(image);
                image = nullptr;
            }
        }
        if (image == nullptr) {
            return GrabFailure::NoImage;
        }
        const auto failure = hand_out(*image, use);
        XDestroyImage(image);
        return failure;
    }
};

ScreenX11::ScreenX11(SharedMemory shm) : m(std::make_unique<Impl>()) {
    m->display = XOpenDisplay(nullptr);
    if (m->display == nullptr) {
        return;
    }
    m->root = DefaultRootWindow(m->display);
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    m->randr = XRRQueryExtension(m->display, &event_base, &error_base) != 0 &&
               XRRQueryVersion(m->display, &major, &minor) != 0 &&
               (major > 1 || (major == 1 && minor >= 5));
    m->shm = shm == SharedMemory::Auto && XShmQueryExtension(m->display) != 0;
    // Read once, on the thread that set GTK up; later calls may come from any thread.
    if (GdkDisplay* gdk = gdk_display_get_default()) {
        if (GdkMonitor* monitor = gdk_display_get_monitor(gdk, 0)) {
            m->scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
        }
    }
}

ScreenX11::~ScreenX11() {
    if (m->display != nullptr) {
        m->release_segment();
        XCloseDisplay(m->display);
    }
}

bool ScreenX11::is_connected() const {
    return m->display != nullptr;
}

bool ScreenX11::uses_shared_memory() const {
    std::lock_guard lock(m->mutex);
    return m->shm;
}

uint32_t ScreenX11::main_display() {
    std::lock_guard lock(m->mutex);
    std::vector<Monitor> all;
    if (m->monitors(false, all) != 0 || all.empty() || !all.front().primary) {
        return 0;
    }
    return all.front().id;
}

DisplayIdList ScreenX11::active_displays(uint32_t max) {
    return m->list(true, max);
}

DisplayIdList ScreenX11::online_displays(uint32_t max) {
    return m->list(false, max);
}

ScreenBounds ScreenX11::display_bounds(uint32_t id) {
    std::lock_guard lock(m->mutex);
    const auto monitor = m->find(id);
    if (!monitor) {
        return {};
    }
    // XRandR speaks device pixels; windows are placed in GTK's logical pixels.
    return bounds_in_points(monitor->x, monitor->y, monitor->width, monitor->height, m->scale);
}

std::optional<GrabFailure> ScreenX11::grab(uint32_t id, const ImageUser& use) {
    std::lock_guard lock(m->mutex);
    const auto monitor = m->find(id);
    if (!monitor) {
        return GrabFailure::NoImage;
    }
    const auto rect = m->visible_rect(*monitor);
    if (!rect) {
        return GrabFailure::NoImage;
    }
    std::optional<GrabFailure> failure;
    if (m->shm && m->grab_shared(*rect, use, failure)) {
        return failure;
    }
    return m->grab_plain(*rect, use);
}

bool ScreenX11::has_capture_access() {
    return true;
}

void ScreenX11::request_capture_access() {}

} // namespace zorvi
