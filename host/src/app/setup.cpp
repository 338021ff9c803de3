#include "app/setup.h"

#include "app/selftest.h"
#include "base/log.h"
#include "base/utf8.h"
#include "capture/overlays.h"
#include "capture/start_capture.h"
#include "config/config_file.h"
#include "desktop/capture_hotkey.h"
#include "desktop/settings_window.h"
#include "desktop/tray_menu.h"
#include "output/save_file.h"

#include <cstdlib>

namespace zorvi {

Result<void> setup_app(App& app) {
    // A missing or damaged settings file gives the default record; nothing is reported.
    Config config = load_config();
    // What writes cut off by an earlier end of the program left behind.
    remove_stale_config_temporaries();
    remove_stale_save_temporaries(resolve_save_dir(config));

    // Registered exactly as stored; a failure is logged and start-up goes on.
    register_capture_hotkey(app, config.hotkeys.capture);

    TrayTexts texts = tray_texts(config);
    app.state.config.set(clone_config(config));
    auto shown = build_tray_menu(app, texts);
    if (!shown) {
        return shown.error();
    }
    if (auto hidden = *shown ? hidden_status_item_line(app.platform.tray->status_item_hosts())
                             : std::nullopt) {
        log_line(*hidden);
    }

    prebuild_overlays_at_startup(app);
    check_capture_access_at_startup(app);

    log_line("已启动。托盘菜单可退出。配置：" + path_text(config_file_path()));

    // Present with any value, the empty one included.
    if (std::getenv("ZORVI_OPEN_SETTINGS") != nullptr) {
        open_settings_at_startup(app);
    }
    if (selftest_enabled()) {
        spawn_selftest_start_thread(app);
    }
    return ok_result();
}

} // namespace zorvi
