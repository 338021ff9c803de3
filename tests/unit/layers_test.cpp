// The layers of the host, checked on every #include of its two include roots: host/src (the core)
// and host/linux (the Linux layer, platform/linux). The build keeps the core from naming a Linux
// header; this keeps the order inside each root. docs/ARCHITECTURE.md draws the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Layer {
    std::string_view folder;
    int level;
};

// A folder includes its own headers and those of lower levels. Folders of one level are siblings
// and never include each other.
constexpr std::array k_layers = {
    Layer{"base", 0},     Layer{"platform", 1}, Layer{"records", 2}, Layer{"assets", 2},
    Layer{"ipc", 2},      Layer{"bridge", 2},   Layer{"config", 3},  Layer{"context", 4},
    Layer{"capture", 5},  Layer{"output", 5},   Layer{"ocr", 6},     Layer{"desktop", 6},
    Layer{"commands", 7}, Layer{"app", 8},
};

// The implementations of the seams sit beside them: they include base, the seams and the
// bridge's routing (which the shell's transports hand every call to) only, and only the
// composition root in app/ includes them.
constexpr std::string_view k_linux = "platform/linux";
constexpr std::string_view k_composition_root = "app";

// The system's UI and recognition headers, which only the Linux implementations may see.
constexpr std::array<std::string_view, 14> k_system_ui_headers = {
    "gtk/", "gdk/", "gio/", "glib", "webkit2/", "JavaScriptCore/", "X11/", "tesseract/",
    "leptonica/", "libayatana-appindicator/", "libsoup/", "wayland-", "gtk-layer-shell/",
    // The client code that wayland-scanner generates from a protocol's description.
    "wlr-"};

struct Include {
    std::string file;   // under its include root, as "capture/crop.cpp"
    std::string header; // as written between the quotes or brackets
    bool system = false;
    int line = 0;
};

struct Allowed {
    std::string_view file;
    std::string_view header;
};

// Edges that break the layers and wait for a move the other files of the edge do not allow yet,
// each with its reason. None waits now.
constexpr std::array<Allowed, 0> k_allowed{};

std::string folder_of(std::string_view path) {
    if (path.starts_with(k_linux) && path.size() > k_linux.size() && path[k_linux.size()] == '/') {
        return std::string(k_linux);
    }
    auto slash = path.find('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::optional<int> level_of(std::string_view folder) {
    for (const auto& layer : k_layers) {
        if (layer.folder == folder) {
            return layer.level;
        }
    }
    return std::nullopt;
}

bool is_system_ui_header(std::string_view header) {
    return std::any_of(k_system_ui_headers.begin(), k_system_ui_headers.end(),
                       [&](std::string_view prefix) { return header.starts_with(prefix); });
}

// Why the include breaks the layers; none when it keeps them.
std::optional<std::string> breach(const Include& inc) {
    const std::string from = folder_of(inc.file);
    if (inc.system) {
        if (is_system_ui_header(inc.header) && from != k_linux) {
            return "a system UI header outside " + std::string(k_linux);
        }
        return std::nullopt;
    }
    const std::string to = folder_of(inc.header);
    if (to.empty()) {
        return std::string("a header named without its folder");
    }
    if (from == to) {
        return std::nullopt;
    }
    if (from == k_linux) {
        if (to == "base" || to == "platform" || to == "bridge") {
            return std::nullopt;
        }
        return std::string(k_linux) + " includes only base, the seams and the bridge";
    }
    if (to == k_linux) {
        if (from == k_composition_root) {
            return std::nullopt;
        }
        return "only the composition root includes " + std::string(k_linux);
    }
    auto from_level = level_of(from);
    auto to_level = level_of(to);
    if (!from_level || !to_level) {
        return "a folder missing from the layer table (" + (from_level ? to : from) + ")";
    }
    if (*to_level >= *from_level) {
        return to + " is not below " + from;
    }
    return std::nullopt;
}

bool is_allowed(const Include& inc, const std::vector<Allowed>& allowed) {
    return std::any_of(allowed.begin(), allowed.end(), [&](const Allowed& a) {
        return a.file == inc.file && a.header == inc.header;
    });
}

std::vector<std::string> violations(const std::vector<Include>& includes,
                                    const std::vector<Allowed>& allowed) {
    std::vector<std::string> out;
    for (const auto& inc : includes) {
        if (is_allowed(inc, allowed)) {
            continue;
        }
        if (auto why = breach(inc)) {
            out.push_back(inc.file + ":" + std::to_string(inc.line) + " includes " + inc.header +
                          ": " + *why);
        }
    }
    return out;
}

// The include directive of a line: the header and whether it is in angle brackets.
std::optional<Include> parse_include(std::string_view line) {
    auto start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line[start] != '#') {
        return std::nullopt;
    }
    line.remove_prefix(start + 1);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    constexpr std::string_view directive = "include";
    if (!line.starts_with(directive)) {
        return std::nullopt;
    }
    line.remove_prefix(directive.size());
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (line.empty() || (line[0] != '"' && line[0] != '<')) {
        return std::nullopt;
    }
    const char close = line[0] == '"' ? '"' : '>';
    auto end = line.find(close, 1);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    return Include{{}, std::string(line.substr(1, end - 1)), close == '>', 0};
}

std::vector<Include> includes_under(const std::filesystem::path& root) {
    std::vector<Include> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) {
            continue;
        }
        const std::string file = entry.path().lexically_relative(root).generic_string();
        std::ifstream in(entry.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            if (auto inc = parse_include(line)) {
                inc->file = file;
                inc->line = n;
                out.push_back(std::move(*inc));
            }
        }
    }
    return out;
}

// The includes of both roots, each file named as its root's include path names it.
std::vector<Include> host_includes() {
    const std::filesystem::path source(ZORVI_SOURCE_DIR);
    auto out = includes_under(source / "host/src");
    auto linux_layer = includes_under(source / "host/linux");
    out.insert(out.end(), linux_layer.begin(), linux_layer.end());
    return out;
}

const std::vector<Allowed> k_allowed_list(k_allowed.begin(), k_allowed.end());

TEST(Layers, TheRulesJudgeEachKindOfEdge) {
    struct Row {
        const char* name;
        Include include;
        bool breaks;
    };
    const Row rows[] = {
        {"its own folder", {"capture/crop.cpp", "capture/crop.h"}, false},
        {"a lower layer", {"commands/pins.cpp", "base/log.h"}, false},
        {"the seams from the core", {"capture/displays.cpp", "platform/screen.h"}, false},
        {"a higher layer", {"config/config_file.h", "context/app.h"}, true},
        {"the top from the bottom", {"base/log.cpp", "app/setup.h"}, true},
        {"a sibling", {"capture/crop.cpp", "output/png.h"}, true},
        {"a Linux file from the core", {"commands/pins.cpp", "platform/linux/shell_gtk.h"}, true},
        {"a Linux file from the composition root",
         {"app/main.cpp", "platform/linux/shell_gtk.h"},
         false},
        {"a seam from a Linux file", {"platform/linux/screen_x11.cpp", "platform/screen.h"}, false},
        {"base from the web extension", {"platform/linux/webext/reply.cpp", "base/log.h"}, false},
        {"the core from a Linux file",
         {"platform/linux/screen_x11.cpp", "records/records.h"},
         true},
        {"the bridge's routing from a Linux file",
         {"platform/linux/bridge_scheme.cpp", "bridge/bridge_router.h"},
         false},
        {"a Linux file from the bridge",
         {"bridge/bridge_router.cpp", "platform/linux/shell_gtk.h"},
         true},
        {"the commands from the bridge", {"bridge/bridge_router.cpp", "commands/table.h"}, true},
        {"a GTK header in the core", {"output/png.cpp", "gtk/gtk.h", true}, true},
        {"an X11 header in the core", {"capture/displays.cpp", "X11/Xlib.h", true}, true},
        {"a Wayland header in the core",
         {"capture/start_capture.cpp", "wayland-client.h", true},
         true},
        {"generated protocol code in the core",
         {"capture/displays.cpp", "wlr-screencopy-unstable-v1-client.h", true},
         true},
        {"a GTK header in a Linux file",
         {"platform/linux/shell_gtk.cpp", "gtk/gtk.h", true},
         false},
        {"a library header in the core", {"output/png.cpp", "png.h", true}, false},
        {"a folder outside the table", {"extras/x.cpp", "base/log.h"}, true},
        {"a header without its folder", {"capture/crop.cpp", "crop.h"}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(violations({row.include}, {}).size(), row.breaks ? 1u : 0u);
    }
    // An allowed edge passes, and only that edge.
    const std::vector<Allowed> allowed = {{"config/config_file.h", "context/app.h"}};
    EXPECT_TRUE(violations({{"config/config_file.h", "context/app.h"}}, allowed).empty());
    EXPECT_EQ(violations({{"config/config_reader.cpp", "context/app.h"}}, allowed).size(), 1u);
}

TEST(Layers, IncludeLinesAreReadInEachSpelling) {
    struct Row {
        const char* name;
        const char* line;
        std::optional<std::string> header;
        bool system;
    };
    const Row rows[] = {
        {"quoted", "#include \"base/log.h\"", "base/log.h", false},
        {"angle brackets", "#include <gtk/gtk.h>", "gtk/gtk.h", true},
        {"indented and spaced", "  #  include   \"app/app.h\" // why", "app/app.h", false},
        {"not a directive", "// #include \"app/app.h\"", std::nullopt, false},
        {"another directive", "#pragma once", std::nullopt, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto inc = parse_include(row.line);
        ASSERT_EQ(inc.has_value(), row.header.has_value());
        if (inc) {
            EXPECT_EQ(inc->header, *row.header);
            EXPECT_EQ(inc->system, row.system);
        }
    }
}

TEST(Layers, NoIncludeOfTheHostBreaksThem) {
    const auto includes = host_includes();
    ASSERT_GT(includes.size(), 100u);
    ASSERT_TRUE(std::any_of(includes.begin(), includes.end(), [](const Include& i) {
        return i.file.starts_with("platform/linux/");
    })) << "the Linux layer's files are read too";
    std::string found;
    for (const auto& v : violations(includes, k_allowed_list)) {
        found += v + "\n";
    }
    EXPECT_EQ(found, "");
}

TEST(Layers, EveryAllowedEdgeIsStillThere) {
    const auto includes = host_includes();
    for (const auto& allowed : k_allowed) {
        SCOPED_TRACE(std::string(allowed.file) + " -> " + std::string(allowed.header));
        const bool present = std::any_of(includes.begin(), includes.end(), [&](const Include& i) {
            return i.file == allowed.file && i.header == allowed.header;
        });
        EXPECT_TRUE(present) << "the edge is gone: remove it from the allow-list";
        EXPECT_TRUE(breach({std::string(allowed.file), std::string(allowed.header)}).has_value())
            << "the edge keeps the layers: remove it from the allow-list";
    }
}

} // namespace
