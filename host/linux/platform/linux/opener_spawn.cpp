#include "platform/linux/opener_spawn.h"

#include "platform/linux/own_env.h"
#include "platform/platform_failure.h"

#include <glib.h>

#include <vector>

namespace zorvi {

Result<void> OpenerSpawn::open(const std::string& address) {
    // An argument vector, never a shell: the address reaches the program as one argument
    // whatever characters it holds. Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the child
    // itself, so nothing waits for it and no zombie is left.
    gchar* argv[] = {const_cast<gchar*>(m_program.c_str()), const_cast<gchar*>(address.c_str()),
                     nullptr};
    // The user's environment: the engine switches and allocator advice set for our own
    // processes are not the opened program's.
    const std::vector<std::string> env = user_environment();
    std::vector<gchar*> envp;
    for (const auto& entry : env) {
        envp.push_back(const_cast<gchar*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    GError* error = nullptr;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_CHILD_INHERITS_STDIN);
    if (!g_spawn_async(nullptr, argv, envp.data(), flags, nullptr, nullptr, nullptr, &error)) {
        // GLib says why the program did not start; ours is for a failure it left without a text.
        Error failure = error != nullptr
                            ? Error(error->message)
                            : platform_error(PlatformFailure::CannotStartProgram, {m_program});
        g_clear_error(&error);
        return failure;
    }
    return ok_result();
}

void OpenerSpawn::open_privacy_pane() {
    // X11 gives every client the screen without a permission, so desktops have no privacy page
    // for screen recording to open; doing nothing is the silent outcome callers expect.
}

} // namespace zorvi
