// docs/ARCHITECTURE.md is the newcomer's map of the tree: every path it names must be a file or
// folder of the tree, and every name it puts in backticks must be a word of the tree's files, so
// that a move or a rename that leaves the map behind fails here.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace zorvi {
namespace {

namespace fs = std::filesystem;

const fs::path k_root = ZORVI_SOURCE_DIR;

// Where a path of the map may be written from: the top of the tree, the host's two include roots
// (the map names their folders as "capture/overlays" and "platform/linux") and the pages' folder
// (as a page includes modules).
const fs::path k_path_bases[] = {"", "host/src", "host/linux", "ui"};
// The map names source files without their endings.
const std::string_view k_endings[] = {"", ".cpp", ".h", ".js", ".html", ".py", ".sh", ".cmake"};
// Places of the build and installed trees, which the map describes but the source tree lacks.
const std::string_view k_not_in_the_source[] = {"build/", "lib/", "share/", "bin/"};
// The folders whose files hold the names the map refers to.
const std::string_view k_named_folders[] = {
    "host", "tests", "ui", "tools", "packaging", "deps", "bench", "CMakeLists.txt", "Makefile"};

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The path-like words of a text: runs of name characters with at least one slash. A word with a
// placeholder ("ui/<page>.html") or of an address ("zorvi://…") is no path of the tree.
std::vector<std::string> path_words(const std::string& text) {
    static const std::regex word(R"([A-Za-z0-9_.<>*-]+(/[A-Za-z0-9_.<>*-]*)+)");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word);
         it != std::sregex_iterator(); ++it) {
        std::string w = it->str();
        const size_t end = static_cast<size_t>(it->position() + it->length());
        if (end < text.size() && text[end] == ':') {
            continue;
        }
        if (it->position() > 0 && (text[static_cast<size_t>(it->position()) - 1] == ':' ||
                                   text[static_cast<size_t>(it->position()) - 1] == '/')) {
            continue;
        }
        while (!w.empty() && (w.back() == '.' || w.back() == ',')) {
            w.pop_back();
        }
        if (w.find_first_of("<>*") != std::string::npos || w.starts_with("/") ||
            w.find("//") != std::string::npos) {
            continue;
        }
        out.push_back(w);
    }
    return out;
}

bool names_a_tree_path(const std::string& word) {
    for (std::string_view place : k_not_in_the_source) {
        if (word.starts_with(place)) {
            return true;
        }
    }
    for (const fs::path& base : k_path_bases) {
        for (std::string_view ending : k_endings) {
            if (fs::exists(k_root / base / (word + std::string(ending)))) {
                return true;
            }
        }
    }
    return false;
}

// The spans between backticks, outside the fenced blocks.
std::vector<std::string> backticked(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    std::string line;
    bool in_fence = false;
    while (std::getline(lines, line)) {
        if (line.starts_with("```")) {
            in_fence = !in_fence;
            continue;
        }
        if (in_fence) {
            continue;
        }
        size_t at = 0;
        while ((at = line.find('`', at)) != std::string::npos) {
            const size_t close = line.find('`', at + 1);
            if (close == std::string::npos) {
                break;
            }
            out.push_back(line.substr(at + 1, close - at - 1));
            at = close + 1;
        }
    }
    return out;
}

std::vector<std::string> identifiers(const std::string& text) {
    static const std::regex identifier(R"([A-Za-z_][A-Za-z0-9_]*)");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), identifier);
         it != std::sregex_iterator(); ++it) {
        out.push_back(it->str());
    }
    return out;
}

// Every identifier of the text files under the named folders. Binary files (a NUL byte) and
// build folders are passed over.
std::set<std::string> tree_words() {
    std::set<std::string> words;
    auto take = [&](const fs::path& file) {
        const std::string text = read_text(file);
        if (text.find('\0') != std::string::npos) {
            return;
        }
        for (auto& w : identifiers(text)) {
            words.insert(std::move(w));
        }
    };
    for (std::string_view name : k_named_folders) {
        const fs::path top = k_root / name;
        if (fs::is_regular_file(top)) {
            take(top);
            continue;
        }
        if (!fs::is_directory(top)) {
            continue;
        }
        for (auto it = fs::recursive_directory_iterator(top);
             it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_directory() && it->path().filename().string().starts_with("build")) {
                it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file() && it->file_size() < 4 * 1024 * 1024) {
                take(it->path());
            }
        }
    }
    return words;
}

TEST(ArchitectureMap, EveryPathItNamesIsInTheTree) {
    const std::string map = read_text(k_root / "docs/ARCHITECTURE.md");
    ASSERT_FALSE(map.empty());
    std::vector<std::string> missing;
    for (const std::string& word : path_words(map)) {
        if (!names_a_tree_path(word)) {
            missing.push_back(word);
        }
    }
    EXPECT_TRUE(missing.empty()) << "paths of docs/ARCHITECTURE.md that the tree lacks: "
                                 << testing::PrintToString(missing);
}

TEST(ArchitectureMap, EveryNameInBackticksIsAWordOfTheTree) {
    const std::string map = read_text(k_root / "docs/ARCHITECTURE.md");
    ASSERT_FALSE(map.empty());
    const std::set<std::string> words = tree_words();
    std::set<std::string> missing;
    for (const std::string& span : backticked(map)) {
        for (const std::string& name : identifiers(span)) {
            if (!words.contains(name)) {
                missing.insert(name);
            }
        }
    }
    EXPECT_TRUE(missing.empty()) << "names of docs/ARCHITECTURE.md that no file holds: "
                                 << testing::PrintToString(missing);
}

// The checks themselves: a stale path or name is found, and what is no path is passed over.
TEST(ArchitectureMap, PathWordsAreThoseWithASlashOutsideAddressesAndPlaceholders) {
    struct Row {
        const char* name;
        const char* text;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"folder path", "see capture/overlays, then", {"capture/overlays"}},
        {"trailing stop", "in tests/gui_env.sh.", {"tests/gui_env.sh"}},
        {"address", "posts to zorvi://localhost/__ipc/<cmd> with", {}},
        {"placeholder", "a skeleton (ui/<page>.html) and", {}},
        {"folder with slash", "files under tests/fakes/ told", {"tests/fakes/"}},
        {"no slash", "the Platform bundle", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(path_words(row.text), row.expected);
    }
    EXPECT_TRUE(names_a_tree_path("capture/overlays"));
    EXPECT_TRUE(names_a_tree_path("tests/unit/"));
    EXPECT_FALSE(names_a_tree_path("capture/overlays_gone"));
    EXPECT_FALSE(names_a_tree_path("output/app_actions"));
}

} // namespace
} // namespace zorvi
