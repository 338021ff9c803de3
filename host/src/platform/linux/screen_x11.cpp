/*
 * Captures one monitor's pixels from an X server and lists the server's monitors through RandR
 * 1.5. ScreenX11 opens a single display connection in its constructor and keeps it in Impl. Each
 * public call that uses the connection, except is_connected, takes Impl's mutex and looks its
 * monitor up again by id from a fresh XRRGetMonitors snapshot. A grab clips that monitor to the
 * root window, tries MIT-SHM while it is enabled and falls back to XGetImage when shared memory
 * cannot be set up. Both grab paths run under an ErrorTrap, so requests the server refuses come
 * back as GrabFailure values.
 */
#include "platform/linux/screen_x11.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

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
    // Held by an ErrorTrap for its whole life, so only one trap is active at a time in the
    // process; traps must not nest on one thread, or the second would block on this lock.
    std::mutex mutex;
    ::Display* display = nullptr;
    // Reset when a trap starts and never cleared while it lives, so after one error every later
    // failed() of that trap returns true.
    bool hit = false;
    // The handler XSetErrorHandler returned when the trap started; the destructor puts it back.
    XErrorHandler previous = nullptr;
};
TrapState g_trap;

// Installed only while a trap lives; errors of the trapped display are recorded and swallowed, and
// all others are forwarded unchanged.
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
    // m_lock is declared first, so the lock is held before any shared state is touched. The first
    // XSync delivers errors of earlier requests to the old handler, so they are not counted
    // against this trap.
    explicit ErrorTrap(::Display* display) : m_lock(g_trap.mutex), m_display(display) {
        XSync(display, False);
        g_trap.display = display;
        g_trap.hit = false;
        g_trap.previous = XSetErrorHandler(collect_x_error);
    }
    // Syncing first makes errors of the trap's last requests reach collect_x_error before the old
    // handler returns; the lock is released only after this body, when m_lock is destroyed.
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
        // X requests are asynchronous; XSync waits until the server has answered everything sent,
        // so a refused XShmAttach or XGetImage has set hit by now.
        XSync(m_display, False);
        return g_trap.hit;
    }

private:
    std::unique_lock<std::mutex> m_lock;
    ::Display* m_display;
};

// The id is the monitor's first RandR output, or its name atom when it has no outputs.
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

// Accepts only 32-bit pixels with red, green and blue masks 0xff0000, 0xff00 and 0xff in LSB-first
// order, with rows at least width*4 bytes long; any other layout is refused, not converted.
bool has_readable_layout(const XImage& image) {
    return image.bits_per_pixel == 32 && image.byte_order == LSBFirst &&
           image.red_mask == 0xff0000 && image.green_mask == 0xff00 && image.blue_mask == 0xff &&
           image.bytes_per_line >= image.width * 4;
}

GrabResult copy_image(const XImage& image) {
    if (!has_readable_layout(image)) {
        return GrabFailure::NoPixels;
    }
    ScreenImage out;
    out.width = static_cast<uint32_t>(image.width);
    out.height = static_cast<uint32_t>(image.height);
    out.stride = static_cast<size_t>(image.bytes_per_line);
    const auto* data = reinterpret_cast<const uint8_t*>(image.data);
    // Row padding is copied as well. For example, a 1920x1080 image with a stride of 7680 gives
    // 8,294,400 bytes.
    out.bytes.assign(data, data + out.stride * out.height);
    return out;
}

} // namespace

struct ScreenX11::Impl {
    std::mutex mutex;
    ::Display* display = nullptr;
    ::Window root = 0;
    // True only for RandR 1.5 or later, the version XRRGetMonitors needs.
    bool randr = false;
    bool shm = false;

    // The server's monitors, primary first; a failure code when it cannot be asked.
    int monitors(bool active_only, std::vector<Monitor>& out) {
        // Returns 1 without a display, 2 without RandR, 3 when the query fails, and 0 on success.
        out.clear();
        if (display == nullptr) {
            return 1;
        }
        if (!randr) {
            return 2;
        }
        // Starting at -1, a failed query that never writes the count is reported as code 3.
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
        // The stable partition keeps the server's order within primary and other monitors, so
        // main_display only has to look at the front.
        std::stable_partition(out.begin(), out.end(), [](const Monitor& m) { return m.primary; });
        return 0;
    }

    // The caller must hold mutex. The search also covers inactive monitors, so a known id stays
    // findable while it is switched off.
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
        // The code is returned even when it is not 0. In that case ids is empty, and with max 0 it
        // is empty as well.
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
        // The root window's size is the limit of what XGetImage can read.
        if (XGetGeometry(display, root, &unused_root, &rx, &ry, &rw, &rh, &border, &depth) == 0) {
            return std::nullopt;
        }
        // Computed in long so that x plus width cannot overflow int. For example, x = -100, width
        // 1920 and a root 3000 wide give left 0 and right 1820, a rectangle 1820 wide.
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

    // std::nullopt: shared memory could not be set up, try the plain request.
    std::optional<GrabResult> grab_shared(const Rect& r) {
        const int screen = DefaultScreen(display);
        XShmSegmentInfo segment{};
        // With null data, XShmCreateImage only fills in the layout; the pixel memory comes from
        // the segment attached below.
        XImage* image = XShmCreateImage(display, DefaultVisual(display, screen),
                                        static_cast<unsigned>(DefaultDepth(display, screen)),
                                        ZPixmap, nullptr, &segment, r.width, r.height);
        if (image == nullptr) {
            return std::nullopt;
        }
        const size_t size = static_cast<size_t>(image->bytes_per_line) * r.height;
        segment.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (segment.shmid < 0) {
            XDestroyImage(image);
            return std::nullopt;
        }
        segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        // Removed now, freed by the system once both sides have detached.
        shmctl(segment.shmid, IPC_RMID, nullptr);
        // The segment is already marked for removal, so leaving here cannot leave it behind.
        if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
            XDestroyImage(image);
            return std::nullopt;
        }
        image->data = segment.shmaddr;
        // The server writes the pixels into the segment, so it needs write access.
        segment.readOnly = False;

        std::optional<GrabResult> result;
        {
            ErrorTrap trap(display);
            if (XShmAttach(display, &segment) == 0 || trap.failed()) {
                // A server that cannot reach our memory (another host, another namespace)
                // never will: stay with the plain request from now on.
                shm = false;
            } else {
                const bool got =
                    XShmGetImage(display, root, image, r.x, r.y, AllPlanes) != 0 && !trap.failed();
                // result stays empty only when the attach fails, which sends grab on to
                // grab_plain.
                result = got ? copy_image(*image) : GrabResult(GrabFailure::NoImage);
                XShmDetach(display, &segment);
            }
        }
        // The trap's destructor has synced by now, so the server has processed XShmDetach before
        // the memory is detached here.
        shmdt(segment.shmaddr);
        // Cleared so that XDestroyImage does not try to free the shared mapping.
        image->data = nullptr;
        XDestroyImage(image);
        return result;
    }

    GrabResult grab_plain(const Rect& r) {
        ErrorTrap trap(display);
        XImage* image = XGetImage(display, root, r.x, r.y, r.width, r.height, AllPlanes, ZPixmap);
        if (image == nullptr || trap.failed()) {
            if (image != nullptr) {
                XDestroyImage(image);
            }
            return GrabFailure::NoImage;
        }
        GrabResult result = copy_image(*image);
        XDestroyImage(image);
        return result;
    }
};

// When XOpenDisplay fails, display stays null: is_connected reports false, monitor queries return
// code 1, and grabs fail.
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
    // Any SharedMemory value other than Auto keeps grabs on the plain request.
    m->shm = shm == SharedMemory::Auto && XShmQueryExtension(m->display) != 0;
}

ScreenX11::~ScreenX11() {
    if (m->display != nullptr) {
        XCloseDisplay(m->display);
    }
}

// Read without the lock, because display is only written in the constructor.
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
    // 0 also when the server marks no monitor as primary.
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
        // An unknown id gives a default-constructed ScreenBounds.
        return {};
    }
    return ScreenBounds{static_cast<double>(monitor->x), static_cast<double>(monitor->y),
                        static_cast<double>(monitor->width), static_cast<double>(monitor->height)};
}

GrabResult ScreenX11::grab(uint32_t id) {
    std::lock_guard lock(m->mutex);
    const auto monitor = m->find(id);
    if (!monitor) {
        return GrabFailure::NoImage;
    }
    const auto rect = m->visible_rect(*monitor);
    if (!rect) {
        return GrabFailure::NoImage;
    }
    // shm may have been switched off by an earlier failed attach, and a grab that fails that way
    // falls through to grab_plain on the same call.
    if (m->shm) {
        if (auto result = m->grab_shared(*rect)) {
            return std::move(*result);
        }
    }
    return m->grab_plain(*rect);
}

// This backend has no permission step, so this is always true, and the two calls below do nothing.
bool ScreenX11::has_capture_access() {
    return true;
}

void ScreenX11::request_capture_access() {}

void ScreenX11::open_capture_settings() {}

} // namespace zorvi
