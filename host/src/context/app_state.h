#pragma once

#include "base/guarded.h"
#include "config/config.h"
#include "platform/tray.h"
#include "records/records.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvi {

// Where pin_scale last put a pin window, in unrounded logical pixels: the shell keeps whole
// pixels, and zoom steps computed from those would add up the rounding.
struct PinPlace {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// The one application state. Each field sits behind its own mutex; no code holds two of them.
struct AppState {
    Guarded<Config> config{"config"};
    // PNG bytes by pin-window label.
    Guarded<std::map<std::string, std::vector<uint8_t>>> pins{"pins"};
    // 0 at start-up, incremented before each new pin window.
    Guarded<uint32_t> pin_seq{"pin_seq", 0};
    // Empty: no capture in progress.
    Guarded<std::optional<CaptureSession>> session{"session"};
    // The displays the overlay windows were last built for.
    Guarded<std::vector<Display>> overlay_layout{"overlay_layout"};
    Guarded<std::shared_ptr<MenuItem>> capture_item{"capture_item"};
    Guarded<std::shared_ptr<MenuItem>> settings_item{"settings_item"};
    Guarded<std::shared_ptr<MenuItem>> quit_item{"quit_item"};
    // By pin-window label; entries of closed pins are dropped by the next pin_scale.
    Guarded<std::map<std::string, PinPlace>> pin_places{"pin_places"};
};

} // namespace zorvi
