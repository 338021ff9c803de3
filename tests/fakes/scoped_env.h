#pragma once

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zorvi {

// Sets and unsets environment variables for one test and puts every touched variable back as
// it was afterwards. Time-zone changes take effect at once.
class ScopedEnv {
public:
    ScopedEnv() = default;
    // One variable set, or with a null value removed, for the guard's life.
    ScopedEnv(const std::string& name, const char* value) {
        if (value != nullptr) {
            set(name, value);
        } else {
            unset(name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        ::tzset();
    }

    void set(const std::string& name, const std::string& value) {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
        ::tzset();
    }
    void unset(const std::string& name) {
        remember(name);
        ::unsetenv(name.c_str());
        ::tzset();
    }

private:
    void remember(const std::string& name) {
        if (m_saved.count(name) == 0) {
            const char* v = std::getenv(name.c_str());
            m_saved[name] = v ? std::optional<std::string>(v) : std::nullopt;
        }
    }
    std::map<std::string, std::optional<std::string>> m_saved;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zorvi-test-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The names in a folder, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace zorvi
