#pragma once

#include "config/config.h"
#include "context/app.h"
#include "platform/shell.h"

#include <optional>
#include <string>

namespace zorvi {

inline constexpr const char* k_settings_label = "settings";

// The settings window's title by the host language rule.
std::string settings_title(const Config& config);

// The top-left corner that centres a window of `size` on the main display: each halving rounded
// toward zero. Nothing when there is no main display.
std::optional<PointD> settings_position(Screen& screen, SizeD size);

// Brings the one settings window to the front, or builds it when there is none. Main thread.
void show_settings_window(App& app);

// The label of the settings window when it exists.
std::optional<std::string> settings_window(App& app);

// What the start-up line reports of the window; an answer is absent when the shell's query
// failed.
struct SettingsProbe {
    std::optional<SizeU> outer_size; // physical pixels
    std::optional<bool> visible;
};
SettingsProbe probe_settings_window(App& app, const std::string& label);

// "no window", or "outer_size=680x500 visible=true" with "unknown" for a failed query.
std::string probe_text(const std::optional<SettingsProbe>& probe);

// Opens the settings window at start-up and logs its state.
void open_settings_at_startup(App& app);

} // namespace zorvi
