#pragma once

#include "context/app.h"
#include "platform/instance_channel.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace zorvi {

// The request of a start with ZORVI_CAPTURE, that of a plain start (from the application menu,
// say) while an instance runs, and the answers they can get.
inline constexpr const char* k_capture_request = "capture";
inline constexpr const char* k_settings_request = "settings";
inline constexpr const char* k_request_done = "ok";
inline constexpr const char* k_request_refused = "refused";
inline constexpr const char* k_request_unknown = "unknown";

// Whether this start asks for a capture (ZORVI_CAPTURE present, with any value): the desktop's
// own shortcut settings run the program that way where no global shortcut can be registered.
bool capture_requested();

// The channel's socket beside the instance lock: the lock file's name with ".sock" in place of
// ".lock", so that it lives in the folder the lock was found in, with that folder's checks.
std::filesystem::path channel_socket_path(const std::filesystem::path& lock_file);

// Answers one request of the channel: only a process of our own user may ask, since a capture
// shows the screen's contents to whoever finishes it and the settings window changes what the
// program does. "capture" starts a capture as the hot key does, "settings" shows the settings
// window as the status menu's entry does. Main thread.
std::string answer_instance_request(App& app, const ChannelRequest& request, uint32_t own_uid);

// Serves the channel beside the lock this process holds for the rest of its life; a failure is
// logged and start-up goes on without it.
void serve_instance_requests(App& app, InstanceChannel& channel,
                             const std::filesystem::path& lock_file, uint32_t own_uid);

// A later start's request to the running instance: the process exit code, 0 once the instance
// has taken the request, else 1 with the reason logged. An instance of another user is not
// asked to do anything.
int ask_running_instance_to_capture(InstanceChannel& channel,
                                    const std::filesystem::path& lock_file, uint32_t own_uid);

// A plain later start's request: the running instance shows its settings window, so that the
// user who starts the program again sees it. The exit code as for a capture's request.
int ask_running_instance_to_show_settings(InstanceChannel& channel,
                                          const std::filesystem::path& lock_file, uint32_t own_uid);

} // namespace zorvi
