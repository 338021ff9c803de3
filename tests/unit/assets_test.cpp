#include "assets/icons.h"
#include "assets/packed_assets.h"
#include "base/sha256.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace zorvi {
namespace {

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> source_file(const std::string& relative) {
    return read_bytes(std::string(ZORVI_SOURCE_DIR) + "/" + relative);
}

// A file as the packer served it: a page assembled from its modules, any other file as it is.
std::vector<uint8_t> served_file(const std::string& name) {
    return read_bytes(std::string(ZORVI_SERVED_UI_DIR) + "/" + name);
}

size_t count(const std::string& text, const std::string& what) {
    size_t found = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++found;
    }
    return found;
}

TEST(PackedAssets, EachPageDecodesToItsServedFileInStoredOrder) {
    struct Row {
        const char* path;
        const char* source;
    };
    // The pages are assembled from their modules; the script is served as its source file is.
    const Row rows[] = {
        {"/overlay.html", nullptr},
        {"/pin.html", nullptr},
        {"/settings.html", nullptr},
        {"/i18n.js", "ui/i18n.js"},
    };
    PackedAssets assets;
    ASSERT_EQ(assets.entries().size(), 4u);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].path);
        EXPECT_EQ(assets.entries()[i].path, rows[i].path);
        auto bytes = assets.get(rows[i].path);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, served_file(rows[i].path + 1));
        if (rows[i].source != nullptr) {
            EXPECT_EQ(*bytes, source_file(rows[i].source));
        }
        // Stored compressed: the stream is not the file itself.
        EXPECT_NE(std::vector<uint8_t>(assets.entries()[i].stream.begin(),
                                       assets.entries()[i].stream.end()),
                  *bytes);
    }
}

// However a page is assembled, it is served as one document with one inline script, one style
// sheet and the UI-text script as its only script file, and keeps no marker of its modules.
TEST(PackedAssets, EveryPageIsOneDocumentWithOneInlineScript) {
    PackedAssets assets;
    for (const char* page : {"/overlay.html", "/pin.html", "/settings.html"}) {
        SCOPED_TRACE(page);
        auto bytes = assets.get(page);
        ASSERT_TRUE(bytes.has_value());
        const std::string text(bytes->begin(), bytes->end());
        EXPECT_EQ(text.rfind("<!DOCTYPE html>\n", 0), 0u);
        EXPECT_EQ(count(text, "<html"), 1u);
        EXPECT_EQ(count(text, "</html>"), 1u);
        EXPECT_EQ(count(text, "<style>"), 1u);
        EXPECT_EQ(count(text, "<script"), 2u);
        EXPECT_EQ(count(text, "<script src=\"i18n.js\"></script>\n<script>\n"), 1u);
        EXPECT_EQ(count(text, "</script>"), 2u);
        EXPECT_EQ(count(text, "<!-- include "), 0u);
    }
}

TEST(PackedAssets, PathsOutsideTheTableFindNothing) {
    const char* paths[] = {"/index.html",
                           "overlay.html",
                           "/",
                           "",
                           "/OVERLAY.HTML",
                           "/i18n.js/",
                           "/shell/bridge.js",
                           "/../ui/pin.html",
                           "/overlay/drawing.js",
                           "/settings/form.js"};
    PackedAssets assets;
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(assets.get(path).has_value());
    }
}

TEST(PackedAssets, EveryGetDecodesIntoAFreshBuffer) {
    PackedAssets assets;
    auto first = assets.get("/pin.html");
    auto second = assets.get("/pin.html");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    EXPECT_NE(first->data(), second->data());
    // Changing one answer leaves the next one untouched.
    (*first)[0] = 'X';
    EXPECT_EQ(assets.get("/pin.html"), second);
}

// The digest a policy names a script by, made here from the bytes themselves.
std::string digest_source(std::string_view bytes) {
    return "'sha256-" +
           base64(sha256({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()})) + "'";
}

// A policy is only as good as its digests: each must be made from exactly the bytes that are
// served, or the engine refuses the script and the page stays blank.
TEST(PackedAssets, PoliciesNameTheDigestsOfTheBytesServed) {
    PackedAssets assets;
    auto script = assets.get("/i18n.js");
    ASSERT_TRUE(script);
    const std::string script_digest =
        digest_source({reinterpret_cast<const char*>(script->data()), script->size()});
    for (const char* page : {"/overlay.html", "/pin.html", "/settings.html"}) {
        SCOPED_TRACE(page);
        EXPECT_EQ(assets.script_hashes(page), std::vector<std::string>{script_digest});
        auto bytes = assets.get(page);
        ASSERT_TRUE(bytes);
        const std::string text(bytes->begin(), bytes->end());
        // The one inline script: from the end of its opening tag to its closing tag.
        const size_t tag = text.find("<script>");
        ASSERT_NE(tag, std::string::npos);
        const size_t body = tag + std::string_view("<script>").size();
        const size_t close = text.find("</script>", body);
        ASSERT_NE(close, std::string::npos);
        const std::string policy = assets.security_policy(page, *bytes);
        EXPECT_NE(policy.find("; script-src 'self' " +
                              digest_source(text.substr(body, close - body)) + "; "),
                  std::string::npos)
            << policy;
    }
}

TEST(PackedAssets, PageHashesFollowTheGlobalOnes) {
    const std::string_view global[] = {"'sha256-global'"};
    const std::string_view own[] = {"'sha256-own'"};
    const PageScriptHashes pages[] = {{"/pin.html", own}};
    const PackedTable table = {{}, global, pages};
    PackedAssets assets(table);
    EXPECT_EQ(assets.script_hashes("/pin.html"),
              (std::vector<std::string>{"'sha256-global'", "'sha256-own'"}));
    EXPECT_EQ(assets.script_hashes("/settings.html"),
              (std::vector<std::string>{"'sha256-global'"}));
}

TEST(PackedAssets, StreamsThatDoNotDecodeFindNothing) {
    const std::span<const uint8_t> real = PackedAssets().entries()[0].stream;
    const std::vector<uint8_t> cut(real.begin(), real.begin() + real.size() / 2);
    std::vector<uint8_t> trailing(real.begin(), real.end());
    trailing.push_back(0);
    const std::vector<uint8_t> garbage = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    const std::vector<uint8_t> empty;
    const PackedEntry entries[] = {{"/whole", real},
                                   {"/cut", cut},
                                   {"/trailing", trailing},
                                   {"/garbage", garbage},
                                   {"/empty", empty}};
    const PackedTable table = {entries, {}, {}};
    PackedAssets assets(table);
    EXPECT_EQ(assets.get("/whole"), served_file("overlay.html"));
    for (const char* path : {"/cut", "/trailing", "/garbage", "/empty"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(assets.get(path).has_value());
    }
}

struct Pixel {
    uint32_t x;
    uint32_t y;
    uint8_t r, g, b, a;
};

void expect_icon(const IconPixels& icon, uint32_t width, uint32_t height,
                 std::initializer_list<Pixel> pixels) {
    EXPECT_EQ(icon.width, width);
    EXPECT_EQ(icon.height, height);
    ASSERT_EQ(icon.rgba.size(), size_t{width} * height * 4);
    for (const Pixel& p : pixels) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        const uint8_t* at = icon.rgba.data() + (size_t{p.y} * icon.width + p.x) * 4;
        EXPECT_EQ(at[0], p.r);
        EXPECT_EQ(at[1], p.g);
        EXPECT_EQ(at[2], p.b);
        EXPECT_EQ(at[3], p.a);
    }
}

// 256 pixels, the largest size a window manager asks of a window icon: each window carries its
// icon to the X server.
TEST(Icons, WindowIconIsThe256PixelPictureAsRgba) {
    EXPECT_EQ(window_icon().rgba.size(), 262144u);
    expect_icon(window_icon(), 256, 256,
                {
                    {0, 0, 0, 0, 0, 0},               // outside the tile
                    {128, 37, 0x33, 0x70, 0xff, 255}, // the tile
                    {128, 128, 255, 255, 255, 255},   // the centre dot
                    {72, 72, 255, 255, 255, 255},     // a bracket
                });
}

TEST(Icons, TrayIconIsBlackBracketsAndDotOnTransparent) {
    expect_icon(tray_icon(), 44, 44,
                {
                    {2, 2, 0, 0, 0, 0},     // the margin
                    {3, 3, 0, 0, 0, 255},   // a bracket's corner
                    {15, 6, 0, 0, 0, 255},  // the end of its 13-pixel, 4-pixel arm
                    {16, 3, 0, 0, 0, 0},    // past the arm
                    {7, 7, 0, 0, 0, 0},     // inside the bracket
                    {40, 40, 0, 0, 0, 255}, // the opposite corner
                    {41, 41, 0, 0, 0, 0},   // the opposite margin
                    {22, 22, 0, 0, 0, 255}, // the dot
                    {22, 13, 0, 0, 0, 0},   // above the 16-pixel dot
                });
    EXPECT_EQ(std::vector<uint8_t>(tray_icon_png().begin(), tray_icon_png().end()),
              source_file("host/icons/tray.png"));
    // The drawing GTK recolours: plain shapes, no colour of their own beyond the one it replaces.
    const auto svg = source_file("host/icons/tray-symbolic.svg");
    EXPECT_EQ(std::string(tray_icon_svg()), std::string(svg.begin(), svg.end()));
    EXPECT_EQ(tray_icon_svg().rfind("<svg ", 0), 0u);
    EXPECT_NE(tray_icon_svg().find("viewBox=\"0 0 44 44\""), std::string_view::npos);
}

} // namespace
} // namespace zorvi
