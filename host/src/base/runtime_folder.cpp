/*
 * Chooses and checks the folders where the status icon's own folder can be made.
 * runtime_folder_candidates lists the XDG runtime folder, then a cache folder from XDG_CACHE_HOME
 * or HOME, then a per-user folder under the temporary folder. make_tray_icon_folder tries each
 * candidate through prepare_runtime_folder and creates a "zorvi-tray-{pid}-XXXXXX" folder in the
 * first one that passes. remove_stale_tray_folders later deletes such folders whose pid is no
 * longer running. The environment arrives as a RuntimeEnv value, which runtime_env_of_process
 * fills from the real process.
 */
#include "base/runtime_folder.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvi {
namespace {

constexpr std::string_view k_tray_prefix = "zorvi-tray-";

// An unset variable gives none, while a variable that is set but empty comes back as an empty
// text.
std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<std::filesystem::path> absolute_setting(const std::optional<std::string>& value) {
    // Only absolute paths count: an empty or relative setting is treated as unset.
    if (!value || value->empty() || (*value)[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(*value);
}

std::string errno_text(int code) {
    return std::strerror(code);
}

// The process id in a status-icon folder's name "zorvi-tray-{pid}-XXXXXX", if it is one.
std::optional<pid_t> tray_folder_owner(const std::string& name) {
    // rfind at position 0 tests only whether the name starts with the prefix.
    if (name.rfind(k_tray_prefix, 0) != 0) {
        return std::nullopt;
    }
    const size_t start = k_tray_prefix.size();
    const size_t dash = name.find('-', start);
    // The name needs 1 to 9 digits, then a dash with something after it: "zorvi-tray-4321-Ab12Cd"
    // gives 4321, while "zorvi-tray--x" is refused. Nine digits at most keep pid * 10 within a
    // 32-bit pid_t, since 999999999 is below 2^31.
    if (dash == std::string::npos || dash == start || dash - start > 9 || dash + 1 == name.size()) {
        return std::nullopt;
    }
    pid_t pid = 0;
    for (size_t i = start; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return std::nullopt;
        }
        pid = pid * 10 + (name[i] - '0');
    }
    // A pid of 0, as in "zorvi-tray-000-x", is refused, since kill with pid 0 signals the whole
    // process group.
    return pid > 0 ? std::optional<pid_t>(pid) : std::nullopt;
}

} // namespace

RuntimeEnv runtime_env_of_process() {
    RuntimeEnv env;
    env.runtime_dir = env_text("XDG_RUNTIME_DIR");
    env.cache_home = env_text("XDG_CACHE_HOME");
    env.home = env_text("HOME");
    std::error_code ignored;
    // Errors are reported through the ignored code; an empty result falls back to /tmp.
    env.temp_dir = std::filesystem::temp_directory_path(ignored);
    if (env.temp_dir.empty()) {
        env.temp_dir = "/tmp";
    }
    env.uid = static_cast<uint32_t>(getuid());
    return env;
}

std::vector<RuntimeFolder> runtime_folder_candidates(const RuntimeEnv& env) {
    std::vector<RuntimeFolder> folders;
    if (auto runtime = absolute_setting(env.runtime_dir)) {
        folders.push_back({*runtime, RuntimeFolder::Kind::Runtime});
    }
    if (auto cache = absolute_setting(env.cache_home)) {
        folders.push_back({*cache, RuntimeFolder::Kind::Cache});
    } else if (auto home = absolute_setting(env.home)) {
        folders.push_back({*home / ".cache", RuntimeFolder::Kind::Cache});
    }
    // This last candidate is always added, named by the uid (for example /tmp/zorvi-1000), so the
    // list is never empty.
    folders.push_back(
        {env.temp_dir / ("zorvi-" + std::to_string(env.uid)), RuntimeFolder::Kind::Private});
    return folders;
}

Result<void> prepare_runtime_folder(const RuntimeFolder& folder, uint32_t uid) {
    const std::string path = folder.path.string();
    // The cache folder may not exist yet, so it and its parents are created; the runtime folder is
    // only checked.
    if (folder.kind == RuntimeFolder::Kind::Cache) {
        std::error_code error;
        std::filesystem::create_directories(folder.path, error);
        if (error) {
            return Error(path + ": " + error.message());
        }
    }
    // The private folder is created with mode 0700 before the umask. One that already exists is
    // accepted here and judged by the checks below.
    if (folder.kind == RuntimeFolder::Kind::Private && mkdir(path.c_str(), 0700) != 0 &&
        errno != EEXIST) {
        return Error(path + ": " + errno_text(errno));
    }
    struct stat info {};
    // lstat does not follow links, so a symbolic link at the path is refused as not a folder.
    if (lstat(path.c_str(), &info) != 0) {
        return Error(path + ": " + errno_text(errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        return Error(path + ": not a folder");
    }
    // A shared temporary folder lets others make names in it first: ours must be our own.
    if (folder.kind == RuntimeFolder::Kind::Private &&
        (info.st_uid != uid || (info.st_mode & 077) != 0)) {
        // Mode 0750 fails here because group bits are set, even though the 022 test below would
        // pass it.
        return Error(path + ": not a private folder of this user");
    }
    // Whoever else may make names in a folder can take the lock's name first, or plant what our
    // files are then written through.
    if (info.st_uid != uid || (info.st_mode & 022) != 0) {
        // This test applies to every kind: a runtime or cache folder owned by another user, or one
        // with mode 0775 (0775 & 022 = 020), is refused.
        return Error(path + ": not a folder that only this user can write to");
    }
    return ok_result();
}

Result<std::filesystem::path> make_tray_icon_folder(const RuntimeEnv& env, pid_t pid) {
    std::string reasons;
    for (const auto& folder : runtime_folder_candidates(env)) {
        auto ready = prepare_runtime_folder(folder, env.uid);
        if (ready) {
            // mkdtemp replaces the six Xs in place and creates the folder with mode 0700, so the
            // pattern then holds the real path.
            std::string pattern =
                (folder.path / (std::string(k_tray_prefix) + std::to_string(pid) + "-XXXXXX"))
                    .string();
            if (mkdtemp(pattern.data()) != nullptr) {
                return std::filesystem::path(pattern);
            }
            // A failed mkdtemp turns this candidate into a failure, and the loop moves on to the
            // next candidate.
            ready = Error(folder.path.string() + ": " + errno_text(errno));
        }
        // The reasons from every refused candidate are joined with "; " into the final error.
        reasons += (reasons.empty() ? "" : "; ") + ready.error().short_text();
    }
    return Error("cannot create a folder for the status icon (" + reasons + ")");
}

// Scans every candidate, including any that prepare_runtime_folder would refuse.
void remove_stale_tray_folders(const RuntimeEnv& env, const std::function<bool(pid_t)>& running) {
    for (const auto& folder : runtime_folder_candidates(env)) {
        std::error_code error;
        // A folder that cannot be listed sets error, and the loop then sees no entries.
        for (const auto& entry : std::filesystem::directory_iterator(folder.path, error)) {
            auto owner = tray_folder_owner(entry.path().filename().string());
            std::error_code ignored;
            // Only entries with a parsable pid that are directories and not symbolic links are
            // removed, and remove_all deletes the whole tree under each one.
            if (owner && entry.is_directory(ignored) && !entry.is_symlink(ignored) &&
                !running(*owner)) {
                std::filesystem::remove_all(entry.path(), ignored);
            }
        }
    }
}

bool process_is_running(pid_t pid) {
    // Signal 0 only tests whether the process exists. Success, or EPERM for a process of another
    // user, both mean the pid is in use.
    return kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace zorvi
