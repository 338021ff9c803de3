/*
 * Works out where the settings file lives and where captures are saved by default.
 * current_path_inputs gathers the environment variables and the account record's home directory
 * once. The _for functions decide from those inputs alone, so their fall-backs can be tested with
 * made-up inputs. config_file_path and default_save_folder feed the live process's inputs into
 * them, and resolve_save_dir falls back to the default save folder when the configured folder
 * trims to nothing.
 */
#include "config/config_paths.h"

#include "base/temp_folder.h"
#include "base/utf8.h"
#include "base/xdg_config_home.h"
#include "config/config_file.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace zorvi {
namespace {

constexpr const char* k_app_id = "app.zorvi.desktop";
constexpr const char* k_file_name = "config.json";

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) {
        return std::nullopt;
    }
    return std::string(v);
}

// Asks the system for the current user's home directory. On ERANGE the buffer doubles up to 1 MiB
// (16384, 32768, … 1048576); an ERANGE at that size ends the loop with no home.
std::optional<std::string> account_home() {
    // A hint of zero or -1 means no limit is known, so 16384 bytes are tried first.
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 16384);
    for (;;) {
        passwd record{};
        passwd* found = nullptr;
        int rc = ::getpwuid_r(::getuid(), &record, buf.data(), buf.size(), &found);
        if (rc == ERANGE && buf.size() < (size_t{1} << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr || found->pw_dir == nullptr) {
            return std::nullopt;
        }
        return std::string(found->pw_dir);
    }
}

bool is_set_and_not_empty(const std::optional<std::string>& v) {
    return v.has_value() && !v->empty();
}

// HOME wins over the account record, and an empty value counts as unset for both, so HOME="" falls
// through to the account's home.
std::optional<std::filesystem::path> home_folder(const PathInputs& in) {
    if (is_set_and_not_empty(in.home)) {
        return std::filesystem::path(*in.home);
    }
    if (is_set_and_not_empty(in.account_home)) {
        return std::filesystem::path(*in.account_home);
    }
    return std::nullopt;
}

} // namespace

PathInputs current_path_inputs() {
    return PathInputs{env("XDG_CONFIG_HOME"), env("HOME"), env("TMPDIR"), account_home()};
}

std::filesystem::path config_file_path_for(const PathInputs& in) {
    if (auto folder = xdg_config_home_for(in.xdg_config_home, home_folder(in))) {
        return *folder / k_app_id / k_file_name;
    }
    // With no usable base folder, the file sits directly in the temporary folder, without the
    // app-id subfolder.
    return temp_folder_for(in.tmpdir) / k_file_name;
}

std::filesystem::path default_save_folder_for(const PathInputs& in) {
    // Unlike the config path, a set but empty HOME is not skipped here: it gives the relative path
    // "Desktop".
    if (!in.home) {
        return temp_folder_for(in.tmpdir);
    }
    return std::filesystem::path(*in.home) / "Desktop";
}

std::filesystem::path config_file_path() {
    return config_file_path_for(current_path_inputs());
}

std::filesystem::path default_save_folder() {
    // This folder never looks at the account record.
    return default_save_folder_for(
        PathInputs{std::nullopt, env("HOME"), env("TMPDIR"), std::nullopt});
}

std::filesystem::path resolve_save_dir(const Config& config) {
    // Only the surrounding white space is removed; the rest, including a relative path, is used as
    // written.
    std::string dir = trim_unicode(config.capture.save_dir);
    if (dir.empty()) {
        return default_save_folder();
    }
    return std::filesystem::path(dir);
}

} // namespace zorvi
