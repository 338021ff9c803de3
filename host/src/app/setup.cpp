#include "app/setup.h"

#include "app/capture_hotkey.h"
#include "app/tray_menu.h"
#include "base/log.h"

namespace zorvi {

Result<void> setup_app(App& app) {
    // Until the settings file is read here, the record in the state is the one set up.
    Config config = app.state.config.get();

    register_capture_hotkey(app, config.hotkeys.capture);
    TrayTexts texts = tray_texts(config);
    app.state.config.set(clone_config(config));
    if (auto built = build_tray_menu(app, texts); !built) {
        return built.error();
    }
    return ok_result();
}

} // namespace zorvi
