#pragma once

#include <string>
#include <vector>

namespace zorvi {

// Variables the program sets for its own processes only (its web processes, itself when it
// starts itself again): the engine's switches and the allocator's advice it chooses. Each is set
// only where the user has not set it, and its name is remembered in ZORVI_OWN_ENV, which lives
// through the program starting itself again, so that a program opened for the user (a link in
// the default browser) gets the environment the user started Zorvi with.
// Answers whether the value was set (false: the user's own value stays).
bool set_own_env(const char* name, const char* value);

// Whether the user set `name` (with any value): present and not one of ours.
bool user_set(const char* name);

// The environment as the user gave it: every variable except those set_own_env set.
std::vector<std::string> user_environment();

} // namespace zorvi
