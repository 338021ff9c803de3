// Stand-ins for the settings paths so that this branch links on its own; the settings code
// brings the real ones.
#include "base/utf8.h"
#include "config/config_file.h"

#include <cstdlib>

namespace zorvi {
namespace {

std::filesystem::path temp_folder() {
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') {
        return tmp;
    }
    return "/tmp";
}

} // namespace

std::filesystem::path config_file_path() {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = std::filesystem::path(home) / ".config";
    } else {
        base = temp_folder();
    }
    return base / "app.zorvi.desktop" / "config.json";
}

std::filesystem::path default_save_folder() {
    if (const char* home = std::getenv("HOME")) {
        return std::filesystem::path(home) / "Desktop";
    }
    return temp_folder();
}

std::filesystem::path resolve_save_dir(const Config& config) {
    std::string trimmed = trim_unicode(config.capture.save_dir);
    if (trimmed.empty()) {
        return default_save_folder();
    }
    return trimmed;
}

} // namespace zorvi
