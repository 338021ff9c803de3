// Where the program finds its run-time files: beside it in the build tree, relative to it once
// installed.
#include "base/program_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace zorvi {
namespace {

namespace fs = std::filesystem;

TEST(ProgramFiles, BuildTreeBesideTheMarkerElseTheInstalledLayoutFromTheProgramsFolder) {
    const ProgramLayout build{"web-extensions", "models"};
    const ProgramLayout usr_local{"../lib/zorvi/web-extensions", "../share/zorvi/models"};
    const ProgramLayout multiarch{"../lib/x86_64-linux-gnu/zorvi/web-extensions",
                                  "../share/zorvi/models"};
    struct Row {
        const char* name;
        fs::path executable;
        bool marker;
        const ProgramLayout& installed;
        ProgramFiles expected;
    };
    const Row rows[] = {
        {"build tree",
         "/home/u/zorvi/build/zorvi",
         true,
         usr_local,
         {"/home/u/zorvi/build/web-extensions", "/home/u/zorvi/build/models"}},
        {"installed under /usr/local",
         "/usr/local/bin/zorvi",
         false,
         usr_local,
         {"/usr/local/lib/zorvi/web-extensions", "/usr/local/share/zorvi/models"}},
        {"installed under /usr with a multiarch library folder",
         "/usr/bin/zorvi",
         false,
         multiarch,
         {"/usr/lib/x86_64-linux-gnu/zorvi/web-extensions", "/usr/share/zorvi/models"}},
        {"a package unpacked into a fresh folder",
         "/tmp/t/root/usr/bin/zorvi",
         false,
         usr_local,
         {"/tmp/t/root/usr/lib/zorvi/web-extensions", "/tmp/t/root/usr/share/zorvi/models"}},
        // A staged install inside the build folder is still an installed tree: its files, not
        // the build's, however its path begins.
        {"installed inside the build folder",
         "/home/u/zorvi/build/stage/usr/bin/zorvi",
         false,
         usr_local,
         {"/home/u/zorvi/build/stage/usr/lib/zorvi/web-extensions",
          "/home/u/zorvi/build/stage/usr/share/zorvi/models"}},
        {"a prefix with blanks",
         "/opt/my apps/bin/zorvi",
         false,
         usr_local,
         {"/opt/my apps/lib/zorvi/web-extensions", "/opt/my apps/share/zorvi/models"}},
        {"no executable path", "", false, usr_local, {"", ""}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(locate_program_files(row.executable, row.marker, build, row.installed),
                  row.expected);
    }
}

TEST(ProgramFiles, ThisBuildNamesItsOwnFoldersAndCompilesInNoAbsolutePath) {
    // The unit tests run from the build tree, beside the marker, the extension and the models.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path folder = self.parent_path();
    ASSERT_TRUE(fs::is_regular_file(folder / "zorvi-build-tree"));
    const ProgramFiles files = this_program_files();
    EXPECT_EQ(files.web_extensions, folder / "web-extensions");
    EXPECT_EQ(files.models, folder / "models");
    EXPECT_TRUE(fs::is_directory(files.models));

    // What an installed program goes by is relative to its folder: no path of this machine.
    for (const fs::path& p : {installed_layout().web_extensions, installed_layout().models}) {
        SCOPED_TRACE(p.string());
        EXPECT_TRUE(p.is_relative());
        EXPECT_EQ(p.string().find(ZORVI_SOURCE_DIR), std::string::npos);
        EXPECT_EQ(*p.begin(), "..");
    }
}

} // namespace
} // namespace zorvi
