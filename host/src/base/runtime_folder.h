#pragma once

#include "base/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zorvi {

// What the choice of the per-session folder depends on, read once from the process.
struct RuntimeEnv {
    std::optional<std::string> runtime_dir; // XDG_RUNTIME_DIR
    std::optional<std::string> cache_home;  // XDG_CACHE_HOME
    std::optional<std::string> home;        // HOME
    std::filesystem::path temp_dir;
    uint32_t uid = 0;
};

RuntimeEnv runtime_env_of_process();

struct RuntimeFolder {
    enum class Kind { Runtime, Cache, Private };
    std::filesystem::path path;
    Kind kind;
    bool operator==(const RuntimeFolder&) const = default;
};

// The folders for the files that live only as long as the session (the status icon, the
// instance lock), best first: the runtime folder, the user cache folder, then a folder of the
// user's own in the temporary folder. Relative or empty settings are skipped.
std::vector<RuntimeFolder> runtime_folder_candidates(const RuntimeEnv& env);

// Makes a candidate ready for files of ours: the runtime folder must exist, the cache folder is
// created when missing, and the folder in the temporary folder is created private (0700) and
// must be a real folder of this user that nobody else can enter. Every candidate must be a real
// folder (not a link) of user `uid` that nobody else can write to. Every user of these folders
// (the status icon, the instance lock) goes through here, so all of them keep to that.
Result<void> prepare_runtime_folder(const RuntimeFolder& folder, uint32_t uid);

// A new private folder "zorvi-tray-{pid}-XXXXXX" for the status icon's files in the first
// candidate where one can be made.
Result<std::filesystem::path> make_tray_icon_folder(const RuntimeEnv& env, pid_t pid);

// Removes the status-icon folders of processes that no longer run, from every candidate.
// Folders of running processes and names that are not ours stay.
void remove_stale_tray_folders(const RuntimeEnv& env, const std::function<bool(pid_t)>& running);

// Whether a process with this id runs (or exists under another user).
bool process_is_running(pid_t pid);

} // namespace zorvi
