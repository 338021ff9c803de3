/*
 * Derives a lock-file name from the session's display name and takes that lock to keep one
 * instance per desktop. instance_display picks which display name counts: the Wayland one when
 * set, else the X one. claim_single_instance turns that name into a file name with
 * instance_lock_name and tries each runtime folder candidate in turn. The first folder that can be
 * prepared and locked settles the outcome.
 */
#include "app/single_instance.h"

#include "base/log.h"

namespace zorvi {

// Cuts from the first '.' after the last ':', drops a leading ':' and maps other non-alphanumerics
// to '_'. For example, "host:1.0" gives "zorvi-host_1.lock" and "wayland-0" gives
// "zorvi-wayland_0.lock".
std::string instance_lock_name(std::string_view display) {
    // "host:number.screen": every screen of one server is one desktop.
    if (const size_t colon = display.rfind(':'); colon != std::string_view::npos) {
        if (const size_t dot = display.find('.', colon); dot != std::string_view::npos) {
            display = display.substr(0, dot);
        }
    }
    if (!display.empty() && display.front() == ':') {
        display.remove_prefix(1);
    }
    if (display.empty()) {
        return "zorvi.lock";
    }
    std::string name = "zorvi-";
    for (char c : display) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        name += plain ? c : '_';
    }
    return name + ".lock";
}

// An empty Wayland name counts as unset, so X is used then; with neither set the result is empty,
// which names "zorvi.lock".
std::string_view instance_display(const char* wayland_display, const char* x_display) {
    if (wayland_display != nullptr && *wayland_display != '\0') {
        return wayland_display;
    }
    return x_display != nullptr ? x_display : "";
}

bool claim_single_instance(InstanceLock& lock, const RuntimeEnv& env, std::string_view display,
                           SecondStart second, std::filesystem::path* lock_file) {
    const std::string name = instance_lock_name(display);
    std::string reasons;
    // A candidate that fails to prepare or to lock only adds its error text to `reasons`, joined
    // with "; ", and the loop moves on.
    for (const auto& folder : runtime_folder_candidates(env)) {
        auto ready = prepare_runtime_folder(folder, env.uid);
        if (!ready) {
            reasons += (reasons.empty() ? "" : "; ") + ready.error().short_text();
            continue;
        }
        auto held = lock.try_hold(folder.path / name);
        if (!held) {
            reasons += (reasons.empty() ? "" : "; ") + held.error().short_text();
            continue;
        }
        // Set both when this process now holds the lock and when another holds it, so the caller
        // can reach the running instance's file.
        if (lock_file != nullptr) {
            *lock_file = folder.path / name;
        }
        // A successful try that did not get the lock means another process holds it.
        if (!*held) {
            if (second == SecondStart::Exits) {
                log_line("Zorvi 已在运行，这次启动不做任何改动就退出（" +
                         (folder.path / name).string() + "）");
            }
            return false;
        }
        return true;
    }
    // Reached only when every candidate failed (or there were none).
    log_line("无法确认是否已有 Zorvi 在运行，照常启动（" + reasons + "）");
    return true;
}

} // namespace zorvi
