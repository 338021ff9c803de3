/*
 * Copies one Wayland output through wlroots screencopy on an event queue of its own over GTK's
 * connection. open binds the screencopy manager and wl_shm through a registry on that queue and
 * fails unless both appear after one roundtrip. grab asks for a frame, waits until the compositor
 * has described the buffer, makes a matching memfd-backed buffer, asks for the copy and waits for
 * ready or failed. The pixels go to the image user directly when already BGRX top first, otherwise
 * after to_bgrx rewrites them into a packed vector.
 */
#include "platform/linux/screen_wlr_screencopy.h"

#include <gdk/gdkwayland.h>
#include <wayland-client.h>
#include <wlr-screencopy-unstable-v1-client.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace zorvi {

// Holds the protocol objects bound through our registry, all on queue; the destructor releases
// them but leaves display, which is GTK's connection, open.
struct ScreenWlrScreencopy::Impl {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    wl_registry* registry = nullptr;
    zwlr_screencopy_manager_v1* manager = nullptr;
    uint32_t manager_version = 0;
    wl_shm* shm = nullptr;

    ~Impl() {
        if (manager != nullptr) {
            zwlr_screencopy_manager_v1_destroy(manager);
        }
        if (shm != nullptr) {
            wl_shm_destroy(shm);
        }
        if (registry != nullptr) {
            wl_registry_destroy(registry);
        }
        if (queue != nullptr) {
            wl_event_queue_destroy(queue);
        }
    }

    // Dispatches our queue until `done` holds or `timeout` has passed; false on a timeout or a
    // broken connection.
    bool dispatch_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
};

namespace {

// How long the compositor may take to describe a frame and to copy it.
constexpr std::chrono::milliseconds k_describe_wait{2000};
constexpr std::chrono::milliseconds k_copy_wait{5000};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface,
               uint32_t version) {
    auto* m = static_cast<ScreenWlrScreencopy::Impl*>(data);
    // Only the first manager and the first wl_shm advertised are bound; later globals of the same
    // interface are ignored.
    if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 &&
        m->manager == nullptr) {
        // Capped at 3, the highest version whose events k_frame_listener lists.
        m->manager_version = std::min<uint32_t>(version, 3);
        m->manager = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_screencopy_manager_v1_interface, m->manager_version));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && m->shm == nullptr) {
        m->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    }
}

// A removed global is not tracked; a manager or shm bound earlier stays in use.
void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener k_registry_listener{on_global, on_global_remove};

// What the compositor said about one frame.
struct FrameState {
    // has_shm is set by a buffer event, which offers a wl_shm buffer with the format and size
    // stored beside it.
    bool has_shm = false;
    uint32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
    // described marks buffer_done, which only version 3 sends after listing every buffer type.
    bool described = false;
    bool y_inverted = false;
    bool ready = false;
    bool failed = false;
};

void on_buffer(void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width,
               uint32_t height, uint32_t stride) {
    auto* f = static_cast<FrameState*>(data);
    f->has_shm = true;
    f->format = format;
    f->width = width;
    f->height = height;
    f->stride = stride;
}

void on_flags(void* data, zwlr_screencopy_frame_v1*, uint32_t flags) {
    static_cast<FrameState*>(data)->y_inverted =
        (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}

void on_ready(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
    static_cast<FrameState*>(data)->ready = true;
}

void on_failed(void* data, zwlr_screencopy_frame_v1*) {
    static_cast<FrameState*>(data)->failed = true;
}

// Damage and dmabuf offers are not used: copies are made only into shared memory.
void on_damage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {}

void on_linux_dmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {}

void on_buffer_done(void* data, zwlr_screencopy_frame_v1*) {
    static_cast<FrameState*>(data)->described = true;
}

const zwlr_screencopy_frame_v1_listener k_frame_listener{
    on_buffer, on_flags, on_ready, on_failed, on_damage, on_linux_dmabuf, on_buffer_done};

// Shared memory of our own that the compositor copies a frame into.
class ShmBuffer {
public:
    // The size is stride * height from the compositor's description: stride 7680 and height 1080
    // give 8294400 bytes.
    ShmBuffer(wl_shm* shm, const FrameState& f) : m_size(size_t{f.stride} * f.height) {
        m_fd = memfd_create("zorvi-screencopy", MFD_CLOEXEC);
        // On any failure m_buffer stays null, which grab reports as NoPixels; the destructor frees
        // whatever was made before.
        if (m_fd < 0 || ftruncate(m_fd, static_cast<off_t>(m_size)) != 0) {
            return;
        }
        void* data = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
        if (data == MAP_FAILED) {
            return;
        }
        m_data = static_cast<uint8_t*>(data);
        wl_shm_pool* pool = wl_shm_create_pool(shm, m_fd, static_cast<int32_t>(m_size));
        m_buffer = wl_shm_pool_create_buffer(pool, 0, static_cast<int32_t>(f.width),
                                             static_cast<int32_t>(f.height),
                                             static_cast<int32_t>(f.stride), f.format);
        // Destroying the pool at once is allowed in Wayland: the buffer made from it keeps the
        // memory.
        wl_shm_pool_destroy(pool);
    }
    ~ShmBuffer() {
        if (m_buffer != nullptr) {
            wl_buffer_destroy(m_buffer);
        }
        if (m_data != nullptr) {
            munmap(m_data, m_size);
        }
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    wl_buffer* buffer() const { return m_buffer; }
    std::span<const uint8_t> bytes() const { return {m_data, m_size}; }

private:
    size_t m_size = 0;
    int m_fd = -1;
    uint8_t* m_data = nullptr;
    wl_buffer* m_buffer = nullptr;
};

// wl_shm formats are little-endian, so XRGB8888 lies in memory as B, G, R, X, already our order,
// while XBGR8888 lies as R, G, B, X.
bool is_bgrx(uint32_t format) {
    return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888;
}

bool is_rgbx(uint32_t format) {
    return format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
}

// The frame's rows top first as blue, green, red, unused, in `out`: turned when the compositor
// sent it upside down, with red and blue swapped for an XBGR buffer.
void to_bgrx(std::span<const uint8_t> bytes, const FrameState& f, std::vector<uint8_t>& out) {
    const size_t row = size_t{f.width} * 4;
    out.resize(row * f.height);
    for (uint32_t y = 0; y < f.height; ++y) {
        // With y_inverted, output row y is read from source row height - 1 - y: for height 3, rows
        // 2, 1, 0. Source rows advance by the compositor's stride, which may exceed width * 4.
        const uint8_t* src = bytes.data() + size_t{f.y_inverted ? f.height - 1 - y : y} * f.stride;
        uint8_t* dst = out.data() + size_t{y} * row;
        if (is_bgrx(f.format)) {
            // A BGRX frame reaches here only when it is inverted, so copying width * 4 bytes per
            // row is enough.
            std::memcpy(dst, src, row);
            continue;
        }
        for (uint32_t x = 0; x < f.width; ++x) {
            dst[x * 4] = src[x * 4 + 2];
            dst[x * 4 + 1] = src[x * 4 + 1];
            dst[x * 4 + 2] = src[x * 4];
            dst[x * 4 + 3] = 0;
        }
    }
}

} // namespace

// Follows libwayland's prepare_read protocol so the socket is read without taking GTK's events:
// pending events on our queue are dispatched first, then a read is prepared, the connection
// flushed, and the socket polled with the time that is left.
bool ScreenWlrScreencopy::Impl::dispatch_until(const std::function<bool()>& done,
                                               std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (wl_display_dispatch_queue_pending(display, queue) < 0) {
            return false;
        }
        if (done()) {
            return true;
        }
        if (wl_display_prepare_read_queue(display, queue) != 0) {
            continue; // events arrived for our queue meanwhile
        }
        wl_display_flush(display);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A prepared read must be read or cancelled before returning, or other readers of the
        // connection would wait for it.
        if (left.count() <= 0) {
            wl_display_cancel_read(display);
            return false;
        }
        pollfd p{wl_display_get_fd(display), POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) > 0) {
            if (wl_display_read_events(display) != 0) {
                return false;
            }
        } else {
            // A poll timeout or error cancels the read and loops; once the deadline has passed,
            // the next pass returns false.
            wl_display_cancel_read(display);
        }
    }
    return true;
}

std::unique_ptr<ScreenWlrScreencopy> ScreenWlrScreencopy::open() {
    GdkDisplay* gdk_display = gdk_display_get_default();
    if (gdk_display == nullptr || !GDK_IS_WAYLAND_DISPLAY(gdk_display)) {
        return nullptr;
    }
    auto m = std::make_unique<Impl>();
    m->display = gdk_wayland_display_get_wl_display(gdk_display);
    // The queue keeps our events apart from GTK's default queue, so waiting for a copy dispatches
    // nothing of GTK's.
    m->queue = wl_display_create_queue(m->display);
    // Our registry lives on our queue: every object made from it does too.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(m->display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), m->queue);
    m->registry = wl_display_get_registry(wrapper);
    // The wrapper only routes the get_registry request onto our queue; the registry stays on that
    // queue after the wrapper is gone.
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(m->registry, &k_registry_listener, m.get());
    // One roundtrip on our queue delivers every global announced so far, which lets on_global bind
    // both interfaces before the check.
    if (wl_display_roundtrip_queue(m->display, m->queue) < 0 || m->manager == nullptr ||
        m->shm == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<ScreenWlrScreencopy>(new ScreenWlrScreencopy(std::move(m)));
}

ScreenWlrScreencopy::ScreenWlrScreencopy(std::unique_ptr<Impl> impl) : m(std::move(impl)) {}

ScreenWlrScreencopy::~ScreenWlrScreencopy() = default;

std::optional<GrabFailure> ScreenWlrScreencopy::grab(uint32_t id, const ImageUser& use) {
    const auto output = gdk_output(id);
    if (!output) {
        return GrabFailure::NoImage;
    }
    FrameState f;
    zwlr_screencopy_frame_v1* frame =
        zwlr_screencopy_manager_v1_capture_output(m->manager, 0, output->output);
    zwlr_screencopy_frame_v1_add_listener(frame, &k_frame_listener, &f);
    // Before version 3 the one buffer event is all there is, and it comes at once.
    const bool described = m->dispatch_until(
        [&] { return f.failed || f.described || (m->manager_version < 3 && f.has_shm); },
        k_describe_wait);
    std::optional<GrabFailure> failure;
    // Covers a timeout, a failed frame, no shm offer, a zero size, and a stride too small to hold
    // width 32-bit pixels.
    if (!described || f.failed || !f.has_shm || f.width == 0 || f.height == 0 ||
        f.stride < size_t{f.width} * 4) {
        failure = GrabFailure::NoImage;
    } else if (!is_bgrx(f.format) && !is_rgbx(f.format)) {
        failure = GrabFailure::NoPixels;
    }
    if (failure) {
        zwlr_screencopy_frame_v1_destroy(frame);
        return failure;
    }
    ShmBuffer shm(m->shm, f);
    if (shm.buffer() == nullptr) {
        zwlr_screencopy_frame_v1_destroy(frame);
        return GrabFailure::NoPixels;
    }
    zwlr_screencopy_frame_v1_copy(frame, shm.buffer());
    const bool copied = m->dispatch_until([&] { return f.ready || f.failed; }, k_copy_wait);
    zwlr_screencopy_frame_v1_destroy(frame);
    // A failed copy or a timeout both count as NoImage; the frame is already destroyed on every
    // path.
    if (!copied || !f.ready) {
        return GrabFailure::NoImage;
    }
    // The shared memory goes straight to the image user with the compositor's own stride; the span
    // is valid only during the call, while shm lives.
    if (is_bgrx(f.format) && !f.y_inverted) {
        use(ScreenImage{f.width, f.height, f.stride, shm.bytes()});
        return std::nullopt;
    }
    std::vector<uint8_t> turned;
    to_bgrx(shm.bytes(), f, turned);
    // The converted vector is packed, so its stride is width * 4.
    use(ScreenImage{f.width, f.height, size_t{f.width} * 4, turned});
    return std::nullopt;
}

} // namespace zorvi
