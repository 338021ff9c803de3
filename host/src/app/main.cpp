// The composition root: the one place that wires the Linux implementations into the core.
#include "app/modal_panels.h"
#include "app/ocr_file_mode.h"
#include "app/selftest.h"
#include "app/setup.h"
#include "app/single_instance.h"
#include "assets/icons.h"
#include "assets/packed_assets.h"
#include "assets/packed_table.h"
#include "base/log.h"
#include "commands/dispatcher.h"
#include "commands/pins.h"
#include "context/app.h"
#include "desktop/capture_hotkey.h"
#include "desktop/tray_menu.h"
#include "ocr/recognize_text.h"
#include "ocr/recognizer_upkeep.h"
#include "platform/linux/clipboard_gtk.h"
#include "platform/linux/hotkeys_x11.h"
#include "platform/linux/instance_lock_flock.h"
#include "platform/linux/login_item_xdg.h"
#include "platform/linux/main_loop_gtk.h"
#include "platform/linux/model_folder.h"
#include "platform/linux/opener_spawn.h"
#include "platform/linux/panels_gtk.h"
#include "platform/linux/recognizer_by_model.h"
#include "platform/linux/recognizer_opencv_dnn.h"
#include "platform/linux/recognizer_tesseract.h"
#include "platform/linux/screen_x11.h"
#include "platform/linux/shell_gtk.h"
#include "platform/linux/tray_appindicator.h"
#include "platform/linux/x_server_loss.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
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
    return PpOcrFiles::in(model_folder().value_or(std::filesystem::path()) / "ppocr-v4");
}

size_t async_workers() {
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 8);
}

} // namespace
} // namespace zorvi

int main(int argc, char** argv) {
    using namespace zorvi;
    ensure_single_thread_openmp(argv);
    allow_mapped_replies();
    if (const char* ocr_file = std::getenv("ZORVI_OCR_FILE")) {
        TesseractRecognizer pages;
        OpenCvDnnRecognizer lines(ppocr_files());
        RecognizerByModel recognizer(pages, lines, k_line_model);
        run_ocr_file_mode(recognizer, ocr_file);
        return 0;
    }
    // Before anything is shown or written: a second start changes nothing.
    InstanceLockFlock instance_lock;
    const char* display = std::getenv("DISPLAY");
    if (!claim_single_instance(instance_lock, runtime_env_of_process(),
                               display != nullptr ? display : "")) {
        return 1;
    }
    MainLoopGtk loop(argc, argv);
    // Before the app, so that the engines outlive every request.
    TesseractRecognizer pages;
    OpenCvDnnRecognizer lines(ppocr_files());
    RecognizerByModel recognizer(pages, lines, k_line_model);
    // The state with the default record; setup_app replaces the record before any page reads it.
    App app;
    app.platform.recognizer = &recognizer;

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
    HotKeysX11 hotkeys;
    LoginItemXdg login_item;
    ClipboardGtk clipboard;
    PanelsGtk panels;
    OpenerSpawn opener;
    ScreenX11 screen;
    app.platform.screen = &screen;
    app.platform.tray = &tray;
    app.platform.hotkeys = &hotkeys;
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
    watch_closed_pins(app);
    int code = shell.run([&app] { return setup_app(app); });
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
