#pragma once

#include "base/runtime_folder.h"
#include "platform/instance_lock.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace zorvi {

// The lock file's name for an X display: "zorvi-{display}.lock", the display without its screen
// number and with every character but letters and digits as "_" (":0.0" gives "zorvi-0.lock");
// "zorvi.lock" when there is no display name.
std::string instance_lock_name(std::string_view display);

// The desktop one instance runs per: the Wayland display of a Wayland session (an instance
// forced onto its XWayland counts as the same desktop's), else the X display.
std::string_view instance_display(const char* wayland_display, const char* x_display);

// What a start does when another process holds the lock: write the line that says it sets
// nothing up (it then asks that process for its settings window), or go on to ask that process
// to capture (whose own lines then say what happened).
enum class SecondStart { Exits, Asks };

// Takes the lock of this display's one instance in the first runtime folder candidate that can
// hold it. false when another process holds it: unless the start asks, that line is written, and
// the caller must exit without changing anything. When no candidate can hold a lock, that is
// written and start-up goes on unguarded. `lock_file`, when given, receives the lock held here or
// found held, and stays empty when there is none.
bool claim_single_instance(InstanceLock& lock, const RuntimeEnv& env, std::string_view display,
                           SecondStart second = SecondStart::Exits,
                           std::filesystem::path* lock_file = nullptr);

} // namespace zorvi
