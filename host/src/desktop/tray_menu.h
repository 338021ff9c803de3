#pragma once

#include "config/config.h"
#include "context/app.h"

#include "platform/tray.h"

#include <optional>
#include <string>
#include <string_view>

namespace zorvi {

struct TrayTexts {
    std::string capture;
    std::string settings;
    std::string quit;
};

// The three menu texts for a record, in the record's language.
TrayTexts tray_texts(const Config& config);

// "Cmd+Shift+A" as "Super+Shift+A": a hot-key text named by the keys a Linux user presses, the
// way GTK's accelerator labels write them. Each "+"-separated part gives its name; the names of
// the parts that are not empty are joined by "+".
std::string hotkey_symbols(std::string_view text);
// One part's name: the modifier key it stands for on these keyboards ("Cmd" is Super, "CmdOrCtrl"
// is Ctrl, "Option" is Alt), nothing for an empty part, a key's canonical spelling ("space" is
// "Space"), else the part upper-cased.
std::string hotkey_token_symbol(std::string_view token);

// Builds the menu and the status item, and stores the entries' handles in the state. true when
// the status item is shown; false, with one log line saying why, when its icon has nowhere to
// be kept: the hot key and the overlays need no status item, so the program goes on without
// one. Any other failure is returned.
Result<bool> build_tray_menu(App& app, const TrayTexts& texts);

// The line written when the status item is left out because its icon has nowhere to be kept.
std::string no_icon_place_line(const Error& why);

// The line that says the status item cannot be seen anywhere, or none when it can. Without it
// the menu is out of reach, while the hot key still captures.
std::optional<std::string> hidden_status_item_line(const Tray::Hosts& hosts);

// The menu's entry handler, on the main thread.
// Ends the event loop with exit status 0, so that everything is released on the way out: the
// menu's quit entry and the termination signals.
void quit_app(App& app);

void on_tray_menu(App& app, const std::string& id);

// Body of the short-lived thread of the capture entry: waits 180 ms, so that the menu has closed
// before the displays are frozen, then hands the capture start to the main thread.
void tray_capture_thread(App& app);

} // namespace zorvi
