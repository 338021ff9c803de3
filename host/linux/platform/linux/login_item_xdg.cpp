#include "platform/linux/login_item_xdg.h"

#include "base/fd_io.h"
#include "base/quote_text.h"
#include "base/utf8.h"
#include "base/xdg_config_home.h"
#include "platform/platform_failure.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvi {
namespace {

constexpr const char* k_entry_name = "app.zorvi.desktop";

Error system_error(int code) {
    return Error(std::strerror(code));
}

std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// Only an absolute HOME: the session that reads the entry would resolve a relative one
// elsewhere.
std::optional<std::filesystem::path> absolute_home() {
    const char* value = std::getenv("HOME");
    if (value == nullptr || value[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> autostart_folder() {
    if (auto config = xdg_config_home_for(env("XDG_CONFIG_HOME"), absolute_home())) {
        return *config / "autostart";
    }
    return std::nullopt;
}

Result<std::filesystem::path> running_executable() {
    std::string buf(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) {
        return system_error(errno);
    }
    if (static_cast<size_t>(n) == buf.size()) {
        return system_error(ENAMETOOLONG);
    }
    buf.resize(static_cast<size_t>(n));
    return std::filesystem::path(buf);
}

// Exec takes the path as one quoted argument. Inside the quotes ", `, $ and \ are escaped with a
// backslash; the value as a whole is a string, whose own escapes then apply (so one backslash of
// the path is written as four); % is doubled, since a lone one starts a field code.
Result<std::string> quoted_exec(const std::string& path) {
    static constexpr QuoteEscape escapes[] = {
        {'"', "\\\\\""}, {'`', "\\\\`"}, {'$', "\\\\$"}, {'\\', "\\\\\\\\"},
        {'%', "%%"},     {'\n', "\\n"},  {'\t', "\\t"},  {'\r', "\\r"},
    };
    // A string value cannot hold other control characters at all.
    static constexpr QuoteForm exec_argument = {
        escapes,
        [](char32_t c) { return c >= 0x20 && c != 0x7F; },
        [](char32_t) -> std::optional<std::string> { return std::nullopt; },
    };
    if (!is_valid_utf8(path)) {
        return system_error(EILSEQ);
    }
    auto quoted = quote_text(path, exec_argument);
    if (!quoted) {
        return system_error(EINVAL);
    }
    return std::move(*quoted);
}

std::string trim_blanks(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) {
        return "";
    }
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Whether the main group of an entry sets Hidden=true, which the autostart rules treat as the
// entry being deleted.
bool says_hidden(std::istream& in) {
    std::string line;
    bool in_main_group = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            in_main_group = line == "[Desktop Entry]";
            continue;
        }
        size_t eq = line.find('=');
        if (!in_main_group || eq == std::string::npos) {
            continue;
        }
        if (trim_blanks(line.substr(0, eq)) == "Hidden" &&
            trim_blanks(line.substr(eq + 1)) == "true") {
            return true;
        }
    }
    return false;
}

Result<void> make_folders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return system_error(errno);
        }
    }
    return ok_result();
}

// Readers never see a half-written entry: the bytes go to a temporary file beside it, which then
// replaces the entry in one rename.
Result<void> replace_file(const std::filesystem::path& target, const std::string& bytes) {
    std::string temp = target.parent_path() / ("." + target.filename().string() + ".XXXXXX");
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return system_error(errno);
    }
    Result<void> written = ok_result();
    if (::fchmod(fd, 0644) != 0) {
        written = system_error(errno);
    } else if (int err = write_all(fd, bytes); err != 0) {
        written = system_error(err);
    }
    if (written && ::fsync(fd) != 0) {
        written = system_error(errno);
    }
    if (::close(fd) != 0 && written) {
        written = system_error(errno);
    }
    if (written && ::rename(temp.c_str(), target.c_str()) != 0) {
        written = system_error(errno);
    }
    if (!written) {
        ::unlink(temp.c_str());
    }
    return written;
}

} // namespace

LoginItemXdg::LoginItemXdg(std::optional<std::filesystem::path> executable)
    : m_executable(std::move(executable)) {}

std::optional<std::filesystem::path> LoginItemXdg::entry_path() {
    auto folder = autostart_folder();
    if (!folder) {
        return std::nullopt;
    }
    return *folder / k_entry_name;
}

Result<std::string> LoginItemXdg::entry_text(const std::filesystem::path& executable) {
    auto exec = quoted_exec(executable.string());
    if (!exec) {
        return exec.error();
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Zorvi\n"
           "Exec=" +
           *exec + "\n";
}

LoginItemStatus LoginItemXdg::status() {
    auto path = entry_path();
    if (!path) {
        return LoginItemStatus::Unavailable;
    }
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return LoginItemStatus::NotEnabled;
    }
    std::ifstream in(*path);
    if (!in) {
        // The session could not read it either, so it would not start anything.
        return LoginItemStatus::NotEnabled;
    }
    return says_hidden(in) ? LoginItemStatus::NotEnabled : LoginItemStatus::Enabled;
}

Result<void> LoginItemXdg::register_item() {
    auto path = entry_path();
    if (!path) {
        return platform_error(PlatformFailure::NoAutostartFolder);
    }
    auto executable =
        m_executable ? Result<std::filesystem::path>(*m_executable) : running_executable();
    if (!executable) {
        return executable.error();
    }
    auto text = entry_text(*executable);
    if (!text) {
        return text.error();
    }
    if (auto r = make_folders(path->parent_path()); !r) {
        return r;
    }
    return replace_file(*path, *text);
}

Result<void> LoginItemXdg::unregister_item() {
    auto path = entry_path();
    if (!path) {
        return platform_error(PlatformFailure::NoAutostartFolder);
    }
    if (::unlink(path->c_str()) != 0 && errno != ENOENT) {
        return system_error(errno);
    }
    return ok_result();
}

} // namespace zorvi
