#pragma once

#include "fakes/scoped_env.h"

#include <filesystem>

namespace zorvi {

// Points HOME, XDG_CONFIG_HOME and TMPDIR at a fresh folder of this process, removed again at
// exit, so that a target that saves settings or files never touches the user's own. Answers the
// folder.
inline const std::filesystem::path& private_home() {
    struct Home {
        Home() {
            const std::filesystem::path& dir = folder.path();
            std::filesystem::create_directories(dir / "config");
            std::filesystem::create_directories(dir / "tmp");
            std::filesystem::create_directories(dir / "save");
            env.set("HOME", dir.string());
            env.set("XDG_CONFIG_HOME", (dir / "config").string());
            env.set("TMPDIR", (dir / "tmp").string());
        }
        TempFolder folder;
        ScopedEnv env;
    };
    static const Home home;
    return home.folder.path();
}

} // namespace zorvi
