/*
 * Finds the program's run-time folders from where its executable lies. this_program_files reads
 * /proc/self/exe, checks for the build-tree marker beside it, and passes both configured layouts
 * to locate_program_files, which picks one layout and joins its relative paths onto the
 * executable's folder. The layouts come from compile-time definitions, and the #error checks stop
 * the build when any of them is missing.
 */
#include "base/program_files.h"

#include <system_error>

// Both layouts come from the build files, relative to the folder of the programs.
#ifndef ZORVI_BUILD_WEBEXT_DIR
#error "ZORVI_BUILD_WEBEXT_DIR must name the build tree's web extension folder"
#endif
#ifndef ZORVI_BUILD_MODELS_DIR
#error "ZORVI_BUILD_MODELS_DIR must name the build tree's models folder"
#endif
#ifndef ZORVI_INSTALLED_WEBEXT_DIR
#error "ZORVI_INSTALLED_WEBEXT_DIR must name the installed web extension folder"
#endif
#ifndef ZORVI_INSTALLED_MODELS_DIR
#error "ZORVI_INSTALLED_MODELS_DIR must name the installed models folder"
#endif

namespace zorvi {

ProgramFiles locate_program_files(const std::filesystem::path& executable, bool beside_build_marker,
                                  const ProgramLayout& build, const ProgramLayout& installed) {
    if (executable.empty()) {
        // An empty executable path gives empty folders; no folder is guessed.
        return {};
    }
    const auto folder = executable.parent_path();
    const ProgramLayout& layout = beside_build_marker ? build : installed;
    // lexically_normal folds ".." parts without touching the disk: an executable in /opt/z/bin
    // with "../share/models" gives /opt/z/share/models.
    return {(folder / layout.web_extensions).lexically_normal(),
            (folder / layout.models).lexically_normal()};
}

ProgramLayout build_tree_layout() {
    return {ZORVI_BUILD_WEBEXT_DIR, ZORVI_BUILD_MODELS_DIR};
}

ProgramLayout installed_layout() {
    return {ZORVI_INSTALLED_WEBEXT_DIR, ZORVI_INSTALLED_MODELS_DIR};
}

ProgramFiles this_program_files() {
    std::error_code err;
    // read_symlink resolves the link, so the folders are found relative to the executable's real
    // file.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", err);
    if (err) {
        return {};
    }
    // An error from this check counts as no marker, which selects the installed layout.
    const bool marked =
        std::filesystem::is_regular_file(executable.parent_path() / k_build_tree_marker, err);
    return locate_program_files(executable, marked, build_tree_layout(), installed_layout());
}

} // namespace zorvi
