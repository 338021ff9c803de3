/*
 * Puts images and text on the GTK system clipboard and serves them to pasting applications on
 * demand. Each public write runs through `on_main`, which runs the work at once on the thread that
 * built the `ClipboardGtk`, and from any other thread posts it to the default main context and
 * blocks until it has run. A write hands GTK a heap offer together with serve and release
 * callbacks. GTK calls serve for each paste request and release when ownership passes, and the
 * offer is freed at once when GTK refuses it. `store_at_exit` lets a clipboard manager keep what
 * was offered.
 */
#include "platform/linux/clipboard_gtk.h"

#include "platform/platform_failure.h"

#include <functional>
#include <future>
#include <gtk/gtk.h>
#include <string>

namespace zorvi {
namespace {

// Null when there is no default display, which each write reports as `NoDisplayConnection` without
// going further into GTK.
GtkClipboard* system_clipboard() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) {
        return nullptr;
    }
    return gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
}

// What we offer while we own the clipboard; GTK frees it through `release` when another owner
// takes over or we write again.
struct ImageOffer {
    RgbaImage image;
    std::vector<uint8_t> png;
    // Made on the first request for a type other than PNG, then kept.
    GdkPixbuf* pixbuf = nullptr;
};

GdkAtom png_atom() {
    return gdk_atom_intern_static_string("image/png");
}

void serve_image(GtkClipboard*, GtkSelectionData* data, guint, gpointer user_data) {
    auto* offer = static_cast<ImageOffer*>(user_data);
    if (gtk_selection_data_get_target(data) == png_atom()) {
        // The bytes we hold already: no re-encoding on every paste.
        gtk_selection_data_set(data, png_atom(), 8, offer->png.data(),
                               static_cast<gint>(offer->png.size()));
        return;
    }
    if (offer->pixbuf == nullptr) {
        // The pixbuf wraps the offer's pixels without copying them and has no destroy function, so
        // the pixels must outlive it. A row is width × 4 bytes: a 1000 pixel wide image has a
        // rowstride of 4000.
        offer->pixbuf = gdk_pixbuf_new_from_data(
            offer->image.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8,
            static_cast<int>(offer->image.width), static_cast<int>(offer->image.height),
            static_cast<int>(offer->image.width * 4), nullptr, nullptr);
    }
    // When the pixbuf could not be made, nothing is set and the paste gets no data.
    if (offer->pixbuf != nullptr) {
        gtk_selection_data_set_pixbuf(data, offer->pixbuf);
    }
}

void release_image(GtkClipboard*, gpointer user_data) {
    auto* offer = static_cast<ImageOffer*>(user_data);
    // The pixbuf is dropped before the offer, because it points into the offer's pixel buffer.
    if (offer->pixbuf != nullptr) {
        g_object_unref(offer->pixbuf);
    }
    delete offer;
}

void serve_text(GtkClipboard*, GtkSelectionData* data, guint, gpointer user_data) {
    const auto* text = static_cast<const std::string*>(user_data);
    // The explicit length means the held string needs no terminator and may contain zero bytes.
    gtk_selection_data_set_text(data, text->data(), static_cast<gint>(text->size()));
}

void release_text(GtkClipboard*, gpointer user_data) {
    delete static_cast<std::string*>(user_data);
}

// Builds the target table for image types (with TRUE, only formats GdkPixbuf can write) or for
// text types, and frees it when the object is destroyed. Copying is deleted because two copies
// would free the same table.
struct Targets {
    GtkTargetEntry* entries = nullptr;
    gint count = 0;
    explicit Targets(bool image) {
        GtkTargetList* list = gtk_target_list_new(nullptr, 0);
        if (image) {
            gtk_target_list_add_image_targets(list, 0, TRUE);
        } else {
            gtk_target_list_add_text_targets(list, 0);
        }
        entries = gtk_target_table_new_from_list(list, &count);
        gtk_target_list_unref(list);
    }
    ~Targets() { gtk_target_table_free(entries, count); }
    Targets(const Targets&) = delete;
    Targets& operator=(const Targets&) = delete;
};

template <typename R> struct MainJob {
    std::function<R()> work;
    std::promise<R> done;
};

// Runs the job once and passes its result, or any exception, through the promise. It then deletes
// the job and returns `G_SOURCE_REMOVE`, so the source does not fire again.
template <typename R> gboolean run_main_job(gpointer data) {
    auto* job = static_cast<MainJob<R>*>(data);
    try {
        job->done.set_value(job->work());
    } catch (...) {
        job->done.set_exception(std::current_exception());
    }
    delete job;
    return G_SOURCE_REMOVE;
}

} // namespace

// The thread that builds the clipboard is the one on which `on_main` runs work directly.
ClipboardGtk::ClipboardGtk() : m_main_thread(std::this_thread::get_id()) {}

template <typename F> auto ClipboardGtk::on_main(F&& work) -> decltype(work()) {
    using R = decltype(work());
    if (std::this_thread::get_id() == m_main_thread) {
        return work();
    }
    auto* job = new MainJob<R>{std::forward<F>(work), {}};
    auto answer = job->done.get_future();
    g_main_context_invoke(nullptr, run_main_job<R>, job);
    // `get` blocks until the main context has run the job, and rethrows any exception the work
    // raised.
    return answer.get();
}

Result<void> ClipboardGtk::open() {
    return on_main([]() -> Result<void> {
        if (system_clipboard() == nullptr) {
            return platform_error(PlatformFailure::NoDisplayConnection);
        }
        return ok_result();
    });
}

Result<void> ClipboardGtk::write_image(RgbaImage image, std::vector<uint8_t> png) {
    // The lambda takes `image` and `png` by reference. `on_main` does not return until the work
    // has run, so they are still alive when it moves them into the offer.
    return on_main([&]() -> Result<void> {
        GtkClipboard* clipboard = system_clipboard();
        if (clipboard == nullptr) {
            return platform_error(PlatformFailure::NoDisplayConnection);
        }
        auto* offer = new ImageOffer{std::move(image), std::move(png), nullptr};
        Targets targets(true);
        if (!gtk_clipboard_set_with_data(clipboard, targets.entries,
                                         static_cast<guint>(targets.count), serve_image,
                                         release_image, offer)) {
            // GTK keeps the offer only when it became the owner.
            release_image(clipboard, offer);
            return platform_error(PlatformFailure::NotClipboardOwner);
        }
        // A clipboard manager takes only the PNG at exit: every other type would be encoded
        // from the pixels while the process waits to end.
        GtkTargetEntry stored = {const_cast<gchar*>("image/png"), 0, 0};
        gtk_clipboard_set_can_store(clipboard, &stored, 1);
        return ok_result();
    });
}

Result<void> ClipboardGtk::write_text(const std::string& text) {
    return on_main([&]() -> Result<void> {
        GtkClipboard* clipboard = system_clipboard();
        if (clipboard == nullptr) {
            return platform_error(PlatformFailure::NoDisplayConnection);
        }
        // gtk_clipboard_set_text does the same but drops the answer; the refusal must show.
        auto* offer = new std::string(text);
        Targets targets(false);
        if (!gtk_clipboard_set_with_data(clipboard, targets.entries,
                                         static_cast<guint>(targets.count), serve_text,
                                         release_text, offer)) {
            release_text(clipboard, offer);
            return platform_error(PlatformFailure::NotClipboardOwner);
        }
        // Null targets with a count of 0 tell GTK that every text form may be stored.
        gtk_clipboard_set_can_store(clipboard, nullptr, 0);
        return ok_result();
    });
}

// Unlike the writes, this does not go through `on_main`. Without a display it does nothing.
void ClipboardGtk::store_at_exit() {
    if (GtkClipboard* clipboard = system_clipboard()) {
        gtk_clipboard_store(clipboard);
    }
}

} // namespace zorvi
