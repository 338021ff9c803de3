#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace zorvi {

// Points HOME, XDG_CONFIG_HOME and TMPDIR at a fresh folder of this process, removed again at
// exit, so that a target that saves settings or files never touches the user's own. Answers the
// folder.
inline const std::filesystem::path& private_home() {
    static const std::filesystem::path home = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zorvi-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::filesystem::path dir = pattern;
        std::filesystem::create_directories(dir / "config");
        std::filesystem::create_directories(dir / "tmp");
        std::filesystem::create_directories(dir / "save");
        setenv("HOME", dir.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("TMPDIR", (dir / "tmp").c_str(), 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(private_home(), ec);
        });
        return dir;
    }();
    return home;
}

} // namespace zorvi
