#pragma once

#include "base/runtime_folder.h"
#include "platform/instance_lock.h"

#include <string>
#include <string_view>

namespace zorvi {

// The lock file's name for an X display: "zorvi-{display}.lock", the display without its screen
// number and with every character but letters and digits as "_" (":0.0" gives "zorvi-0.lock");
// "zorvi.lock" when there is no display name.
std::string instance_lock_name(std::string_view display);

// Takes the lock of this display's one instance in the first runtime folder candidate that can
// hold it. false when another process holds it: that line is written and the caller must exit
// without changing anything. When no candidate can hold a lock, that is written and start-up
// goes on unguarded.
bool claim_single_instance(InstanceLock& lock, const RuntimeEnv& env, std::string_view display);

} // namespace zorvi
