// The shell's own life: the engine and the loop it runs, the tasks posted to it, and the
// handlers the program installs.
#include "platform/linux/shell_gtk.h"

#include "bridge/bridge_router.h"
#include "platform/linux/frame_pacing_gtk.h"
#include "platform/linux/main_thread_gtk.h"
#include "platform/linux/memfd_block.h"
#include "platform/linux/shell_gtk_impl.h"
#include "platform/linux/shell_gtk_wayland.h"
#include "platform/linux/trace_gtk.h"
#include "platform/linux/web_engine_gtk.h"
#include "platform/platform_failure.h"

#include <cstdio>

namespace zorvi {

// The constructing thread is recorded as the main thread, and the web context is created before
// `register_scheme`, which works on it.
GtkShell::GtkShell(const AssetSource& pages, std::string bridge_script)
    : m(std::make_unique<Impl>(pages, std::move(bridge_script))) {
    m->self = this;
    m->main_thread = std::this_thread::get_id();
    m->wayland = is_wayland_display();
    m->context = new_web_context();
    trace_gtk_input();
    deliver_motion_at_once();
    // Must be set before the first web process starts.
    webkit_web_context_set_web_extensions_directory(m->context, web_extensions_dir().c_str());
    m->register_scheme();
}

GtkShell::~GtkShell() {
    // Both flags are set before any window goes, so handlers fired by the destruction below, and
    // work that completes later, see the shell as gone.
    m->shutting_down = true;
    *m->alive = false;
    // Each pass destroys the newest window and counts on that destruction taking it out of
    // `windows`; otherwise the loop would not end.
    while (!m->windows.empty()) {
        gtk_widget_destroy(m->windows.back()->window);
    }
    if (m->loop != nullptr) {
        g_main_loop_unref(m->loop);
    }
    g_object_unref(m->context);
}

int GtkShell::run(std::function<Result<void>()> setup) {
    // An exit asked for before `run`, even from the main thread with no loop yet, ends it at once
    // with that code, and `setup` never runs.
    if (m->exit_code) {
        return *m->exit_code;
    }
    m->loop = g_main_loop_new(nullptr, FALSE);
    // A high-priority idle runs before the first input event is dispatched.
    g_idle_add_full(G_PRIORITY_HIGH, run_task, new Task([this, setup = std::move(setup)] {
                        auto result = setup();
                        if (!result) {
                            std::fprintf(stderr, "%s\n",
                                         platform_failure_text(PlatformFailure::ShellSetupFailed,
                                                               {result.error().long_text()})
                                             .c_str());
                            request_exit(1);
                        }
                    }),
                    delete_task);
    if (!m->exit_code) {
        g_main_loop_run(m->loop);
    }
    // Gives 0 when the loop stopped without any exit code set.
    return m->exit_code.value_or(0);
}

std::optional<int> GtkShell::exit_requested() const {
    // `exit_code` belongs to the main thread, so it is read there.
    return run_on_main(*this, [this] { return m->exit_code; });
}

void GtkShell::set_default_icon(const RgbaImage& icon) {
    // Pixels must be tightly packed RGBA, for example 2 × 3 needs exactly 24 bytes; anything else
    // is ignored without a word.
    if (icon.width == 0 || icon.height == 0 ||
        icon.pixels.size() != size_t{icon.width} * icon.height * 4) {
        return;
    }
    // Shared so the copyable task owns the pixels after the caller's `icon` is gone.
    auto pixels = std::make_shared<std::vector<uint8_t>>(icon.pixels);
    post([pixels, w = icon.width, h = icon.height] {
        GBytes* bytes = g_bytes_new(pixels->data(), pixels->size());
        GdkPixbuf* pixbuf =
            gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(w),
                                      static_cast<int>(h), static_cast<int>(w * 4));
        gtk_window_set_default_icon(pixbuf);
        g_object_unref(pixbuf);
        g_bytes_unref(bytes);
    });
}

KeysKeeper& GtkShell::keys_keeper() {
    return m->keys;
}

bool GtkShell::is_main_thread() const {
    return std::this_thread::get_id() == m->main_thread;
}

void GtkShell::post(std::function<void()> task) {
    // On the main thread the task runs at once, before `post` returns; from other threads it is
    // queued.
    if (is_main_thread()) {
        run_task(&task);
        return;
    }
    invoke_on_main(std::move(task));
}

void GtkShell::request_exit(int code) {
    post([this, code] {
        // The first code asked for wins: `request_exit(1)` and then `request_exit(0)` still exits
        // with 1.
        if (!m->exit_code) {
            m->exit_code = code;
        }
        if (m->loop != nullptr) {
            g_main_loop_quit(m->loop);
        }
    });
}

void GtkShell::emit_to(std::string_view label, std::string_view event,
                       std::string_view json_payload) {
    if (!is_event_name(event)) {
        return;
    }
    // Only a well-formed JSON value goes into the script, so a payload cannot add code.
    auto payload = nlohmann::json::parse(json_payload, nullptr, false);
    if (payload.is_discarded()) {
        return;
    }
    // The event name is dumped as a JSON string so its quotes are escaped: "ready" with {"a":1}
    // gives `window.__ZORVI__._dispatch("ready",{"a":1})`.
    std::string script = "window.__ZORVI__._dispatch(" + nlohmann::json(std::string(event)).dump() +
                         "," + payload.dump() + ")";
    post([this, label = std::string(label), script = std::move(script)] {
        // The label is looked up only when the task runs; a window closed by then gets nothing.
        if (auto* w = m->find(label)) {
            webkit_web_view_evaluate_javascript(w->view, script.c_str(),
                                                static_cast<gssize>(script.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
        }
    });
}

void GtkShell::set_command_handler(CommandHandler handler) {
    // The router is touched on the main thread only, so even the handler is installed through
    // `post`.
    post([this, handler = std::move(handler)]() mutable {
        m->router.set_handler(std::move(handler));
    });
}

void GtkShell::set_body_limit(std::function<size_t(std::string_view command)> limit) {
    post(
        [this, limit = std::move(limit)]() mutable { m->router.set_body_limit(std::move(limit)); });
}

void GtkShell::set_closed_handler(std::function<void(const std::string& label)> handler) {
    post(
        [this, handler = std::move(handler)]() mutable { m->closed_handler = std::move(handler); });
}

std::unique_ptr<ByteBlockWriter> GtkShell::reply_block(size_t size) {
    return memfd_block(size);
}

} // namespace zorvi
