#pragma once

#include "context/app.h"
#include "platform/command.h"
#include "platform/hotkeys.h"

#include <string>

namespace zorvi {

// Makes on_capture_hotkey the handler of every registered shortcut, for the whole process.
void attach_capture_hotkey(App& app);

// Registers the configured text unchanged and writes the start-up line for the outcome. A failure
// is only reported: start-up goes on without a hot key.
void register_capture_hotkey(App& app, const std::string& text);

// Any registered shortcut starts a capture when pressed; releases do nothing.
void on_capture_hotkey(App& app, KeyState state);

// The command `hotkey_support`: {"global": whether the desktop lets the program bind the capture
// key itself}, so that the settings page can say when the desktop's own shortcut settings must
// be used instead.
Reply hotkey_support(App& app, const CommandCall& call);

// Runs start_capture on the main thread: at once when called there, else queued to the loop.
// May be called from any thread.
void dispatch_capture_start(App& app);

} // namespace zorvi
