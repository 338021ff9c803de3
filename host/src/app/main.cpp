// The composition root: the one place that wires the Linux implementations into the core.
#include "app/modal_panels.h"
#include "app/ocr_file_mode.h"
#include "app/render_policy.h"
#include "app/selftest.h"
#include "app/setup.h"
#include "app/single_instance.h"
#include "assets/icons.h"
#include "assets/packed_assets.h"
#include "assets/packed_table.h"
#include "base/log.h"
#include "capture/wayland_capture.h"
#include "commands/dispatcher.h"
#include "commands/pins.h"
#include "context/app.h"
#include "desktop/capture_hotkey.h"
#include "desktop/capture_trigger.h"
#include "desktop/tray_menu.h"
#include "ocr/recognize_text.h"
#include "ocr/recognizer_upkeep.h"
#include "platform/linux/clipboard_gtk.h"
#include "platform/linux/hotkeys_portal.h"
#include "platform/linux/hotkeys_x11.h"
#include "platform/linux/instance_channel_unix.h"
#include "platform/linux/instance_lock_flock.h"
#include "platform/linux/login_item_xdg.h"
#include "platform/linux/main_loop_gtk.h"
#include "platform/linux/malloc_huge_pages.h"
#include "platform/linux/notices_gtk.h"
#include "platform/linux/opener_spawn.h"
#include "platform/linux/panels_gtk.h"
#include "platform/linux/recognizer_by_model.h"
#include "platform/linux/recognizer_opencv_dnn.h"
#include "platform/linux/recognizer_tesseract.h"
#include "platform/linux/render_env.h"
#include "platform/linux/screen_portal.h"
#include "platform/linux/screen_wlr_screencopy.h"
#include "platform/linux/screen_x11.h"
#include "platform/linux/shell_gtk.h"
#include "platform/linux/shell_gtk_wayland.h"
#include "platform/linux/tray_appindicator.h"
#include "platform/linux/x_server_loss.h"
#include "platform/linux/xwayland_check.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>

namespace zorvi {
namespace {

// What the shell is built from: the packed pages and the page side of the bridge, both carried
// in the executable.
struct AppContext {
    std::unique_ptr<AssetSource> pages;
    std::string bridge_script;
};

Result<std::unique_ptr<AppContext>> build_context() {
    auto context = std::make_unique<AppContext>();
    context->pages = std::make_unique<PackedAssets>();
    for (const auto& script : packed_shell_scripts()) {
        if (script.name == "bridge.js") {
            context->bridge_script = script.text;
        }
    }
    if (context->bridge_script.empty()) {
        return Error("the page script of the window shell is missing");
    }
    return context;
}

struct ContextJob {
    Result<std::unique_ptr<AppContext>> result = Error("the context was not built");
};

void* build_context_thread(void* data) {
    auto* job = static_cast<ContextJob*>(data);
    job->result = build_context();
    return nullptr;
}

// Builds the context on a thread of its own with an 8 MiB stack and waits for it. Every
// failure here ends the process.
std::unique_ptr<AppContext> build_context_on_big_stack() {
    ContextJob job;
    pthread_attr_t attr;
    pthread_t thread;
    if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, 8u << 20) != 0 ||
        pthread_create(&thread, &attr, build_context_thread, &job) != 0) {
        std::fprintf(stderr, "[zorvi] cannot start the thread that builds the context\n");
        std::abort();
    }
    pthread_attr_destroy(&attr);
    if (pthread_join(thread, nullptr) != 0) {
        std::fprintf(stderr, "[zorvi] cannot join the thread that builds the context\n");
        std::abort();
    }
    if (!job.result) {
        std::fprintf(stderr, "[zorvi] building the application context failed: %s\n",
                     job.result.error().long_text().c_str());
        std::exit(101);
    }
    return std::move(job.result).value();
}

PpOcrFiles ppocr_files() {
    return PpOcrFiles::of_this_program();
}

size_t async_workers() {
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 8);
}

// The screen and the hot keys of the session: Wayland's where GTK speaks Wayland, X11's
// elsewhere (on XWayland too, where capturing is refused).
struct SessionSeams {
    std::unique_ptr<Screen> screen;
    std::unique_ptr<HotKeys> hotkeys;
};

SessionSeams session_seams(SessionKind session) {
    SessionSeams seams;
    if (session != SessionKind::Wayland) {
        seams.screen = std::make_unique<ScreenX11>();
        seams.hotkeys = std::make_unique<HotKeysX11>();
        return seams;
    }
    auto screencopy = ScreenWlrScreencopy::open();
    const WaylandCapture capture =
        choose_wayland_capture(screencopy != nullptr, std::getenv("ZORVI_WAYLAND_CAPTURE"));
    if (capture == WaylandCapture::Screencopy) {
        seams.screen = std::move(screencopy);
        log_line(wayland_capture_line(capture, false));
    } else {
        seams.screen = std::make_unique<ScreenPortal>();
        log_line(wayland_capture_line(capture, screenshot_portal_exists()));
    }
    seams.hotkeys = std::make_unique<HotKeysPortal>();
    return seams;
}

std::string_view instance_display_of_process() {
    return instance_display(std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"));
}

// A start that asks for a capture while an instance runs: that instance is asked, and the
// answer is the exit code. None when no instance runs (the lock is released again for the
// start that follows).
std::optional<int> ask_running_instance() {
    const RuntimeEnv runtime = runtime_env_of_process();
    InstanceLockFlock probe;
    std::filesystem::path lock_file;
    if (claim_single_instance(probe, runtime, instance_display_of_process(), SecondStart::Asks,
                              &lock_file)) {
        return std::nullopt;
    }
    InstanceChannelUnix channel;
    return ask_running_instance_to_capture(channel, lock_file, runtime.uid);
}

} // namespace
} // namespace zorvi

int main(int argc, char** argv) {
    using namespace zorvi;
    // A desktop shortcut's start asks at once: the OpenMP set-up below starts the program's
    // image a second time, and each start of it costs 0.2 s of library loading.
    const bool asks = capture_requested() && std::getenv("ZORVI_OCR_FILE") == nullptr;
    if (asks) {
        if (auto code = ask_running_instance()) {
            return *code;
        }
    }
    // Before the program starts itself again for the recogniser's thread limit, which then
    // takes it too.
    prefer_huge_pages();
    ensure_single_thread_openmp(argv);
    allow_mapped_replies();
    if (const char* ocr_file = std::getenv("ZORVI_OCR_FILE")) {
        TesseractRecognizer pages;
        OpenCvDnnRecognizer lines(ppocr_files());
        RecognizerByModel recognizer(pages, lines, k_line_model);
        run_ocr_file_mode(recognizer, ocr_file);
        return 0;
    }
    // Before anything is shown or written: a second start sets nothing up itself. It asks the
    // running instance for a capture (a desktop's own shortcut runs it so), or else to show its
    // settings window, which is what a user who starts the program again from the application
    // menu looks for.
    const RuntimeEnv runtime = runtime_env_of_process();
    InstanceLockFlock instance_lock;
    std::filesystem::path lock_file;
    if (!claim_single_instance(instance_lock, runtime, instance_display_of_process(),
                               asks ? SecondStart::Asks : SecondStart::Exits, &lock_file)) {
        InstanceChannelUnix channel;
        return asks ? ask_running_instance_to_capture(channel, lock_file, runtime.uid)
                    : ask_running_instance_to_show_settings(channel, lock_file, runtime.uid);
    }
    // How the pages are drawn, before GTK starts: where nothing draws with GL it loads none.
    const RenderPolicy render = choose_render_policy(gather_render_facts());
    apply_render_policy(render);
    log_line(render_policy_line(render));
    MainLoopGtk loop(argc, argv);
    // Before the app, so that the engines outlive every request.
    TesseractRecognizer pages;
    OpenCvDnnRecognizer lines(ppocr_files());
    RecognizerByModel recognizer(pages, lines, k_line_model);
    // The state with the default record; setup_app replaces the record before any page reads it.
    App app;
    app.platform.recognizer = &recognizer;
    app.session = session_kind({is_wayland_display(), x_server_is_xwayland()});

    auto context = build_context_on_big_stack();
    GtkShell shell(*context->pages, context->bridge_script);
    app.platform.shell = &shell;
    // After the shell: its workers are joined before the shell that carries their replies goes.
    WorkerPool pool(async_workers());
    app.pool = &pool;
    IconPixels icon = window_icon();
    shell.set_default_icon(RgbaImage{icon.width, icon.height,
                                     std::vector<uint8_t>(icon.rgba.begin(), icon.rgba.end())});

    TrayAppIndicator tray;
    clean_up_on_x_server_loss([&tray] { tray.remove_icon_folder(); });
    // A termination signal quits as the menu's quit entry does.
    loop.on_termination([&app] { quit_app(app); });
    SessionSeams seams = session_seams(app.session);
    LoginItemXdg login_item;
    ClipboardGtk clipboard;
    PanelsGtk panels(&shell.keys_keeper());
    OpenerSpawn opener;
    NoticesGtk notices;
    InstanceChannelUnix channel;
    app.platform.screen = seams.screen.get();
    app.platform.tray = &tray;
    app.platform.hotkeys = seams.hotkeys.get();
    app.platform.notices = &notices;
    app.platform.login_item = &login_item;
    app.platform.clipboard = &clipboard;
    ModalPanels modal_panels(app, panels);
    app.platform.panels = &modal_panels;
    app.platform.opener = &opener;
    attach_capture_hotkey(app);
    app.selftest_loop = selftest_loop;
    app.overlay_shown = prepare_recognizer;

    shell.set_command_handler(
        [&app](CommandCall call) { return dispatch_command(app, std::move(call)); });
    shell.set_body_limit([&app](std::string_view name) { return request_body_limit(app, name); });
    watch_closed_pins(app);
    int code = shell.run([&] {
        auto set_up = setup_app(app);
        if (set_up && !lock_file.empty()) {
            serve_instance_requests(app, channel, lock_file, runtime.uid);
        }
        // The first start of a desktop shortcut's command captures once it is ready.
        if (set_up && asks) {
            dispatch_capture_start(app);
        }
        return set_up;
    });
    // What we put on the clipboard dies with the process unless a clipboard manager takes it.
    clipboard.store_at_exit();
    // A worker may be waiting for the main thread to answer a window query: keep answering
    // while the workers finish, or the process would never end.
    std::atomic<bool> joined{false};
    std::thread joiner([&] {
        pool.stop();
        joined = true;
        loop.wake();
    });
    while (!joined) {
        loop.step();
    }
    joiner.join();
    return code;
}
