#pragma once

#include <filesystem>
#include <string_view>

namespace zorvi {

// The folders a program loads files from at run time besides its executable: the web process
// extension's folder, and the models folder (Tesseract's tessdata/ and whatever other
// recognition models the build puts there).
struct ProgramFiles {
    std::filesystem::path web_extensions;
    std::filesystem::path models;
    bool operator==(const ProgramFiles&) const = default;
};

// Where those folders lie, relative to the folder of the executable.
struct ProgramLayout {
    std::filesystem::path web_extensions;
    std::filesystem::path models;
};

// The file the build leaves beside the programs it makes. An installed program has none beside
// it, wherever the tree was installed or copied to, the inside of a build folder included.
inline constexpr std::string_view k_build_tree_marker = "zorvi-build-tree";

// A program beside the build tree's marker finds its files through `build`, any other one
// through `installed`; both are read from the executable's own folder, so an installed tree
// works under any prefix. An empty executable path (the system did not say) gives empty
// folders, which the callers treat as "none of ours".
ProgramFiles locate_program_files(const std::filesystem::path& executable, bool beside_build_marker,
                                  const ProgramLayout& build, const ProgramLayout& installed);

// The layouts this build was configured with (build files: CMakeLists.txt).
ProgramLayout build_tree_layout();
ProgramLayout installed_layout();

// The folders of the running process: its executable as /proc/self/exe names it, whether the
// marker is beside it, and the configured layouts.
ProgramFiles this_program_files();

} // namespace zorvi
