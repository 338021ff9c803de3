// The composition root: the one place that wires the Linux implementations into the core.
#include "app/app.h"
#include "app/capture_hotkey.h"
#include "app/ocr_file_mode.h"
#include "app/setup.h"
#include "base/log.h"
#include "platform/linux/clipboard_gtk.h"
#include "platform/linux/hotkeys_x11.h"
#include "platform/linux/login_item_xdg.h"
#include "platform/linux/opener_spawn.h"
#include "platform/linux/panels_gtk.h"
#include "platform/linux/recognizer_stub.h"
#include "platform/linux/tray_appindicator.h"

#include <cstdlib>
#include <gtk/gtk.h>

namespace {

bool env_present(const char* name) {
    return std::getenv(name) != nullptr;
}

} // namespace

int main(int argc, char** argv) {
    using namespace zorvi;
    if (const char* ocr_file = std::getenv("ZORVI_OCR_FILE")) {
        UnavailableRecognizer recognizer;
        run_ocr_file_mode(recognizer, ocr_file);
        return 0;
    }
    (void)env_present;
    gtk_init(&argc, &argv);
    TrayAppIndicator tray;
    HotKeysX11 hotkeys;
    App app;
    LoginItemXdg login_item;
    app.platform.login_item = &login_item;
    ClipboardGtk clipboard;
    PanelsGtk panels;
    OpenerSpawn opener;
    app.platform.clipboard = &clipboard;
    app.platform.panels = &panels;
    app.platform.opener = &opener;
    app.platform.tray = &tray;
    app.platform.hotkeys = &hotkeys;
    attach_capture_hotkey(app);
    if (auto r = setup_app(app); !r) {
        std::fprintf(stderr, "error while running Zorvi: %s\n", r.error().long_text().c_str());
        return 1;
    }
    gtk_main();
    // What we put on the clipboard dies with the process unless a clipboard manager takes it.
    clipboard.store_at_exit();
    return 0;
}
