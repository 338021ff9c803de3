// The information property list, carried in the ELF section ".info_plist" of the executable
// (read back with `objcopy --dump-section .info_plist=FILE zorvi`). No code reads it; the link
// keeps it through the undefined-symbol option that tools/tools.cmake adds for the executable.
#include "assets/identity.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace {

using namespace std::string_view_literals;
using zorvi::identity::product_name;
using zorvi::identity::version_text;

constexpr std::string_view parts[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "\t<key>LSUIElement</key>\n"
    "\t<true/>\n"
    "\t<key>NSScreenCaptureUsageDescription</key>\n"
    "\t<string>Zorvi 需要屏幕录制权限来截图。截图只保存在本机。</string>\n"
    "\t<key>CFBundleName</key>\n"
    "\t<string>"sv,
    product_name,
    "</string>\n"
    "\t<key>CFBundleShortVersionString</key>\n"
    "\t<string>"sv,
    version_text,
    "</string>\n"
    "\t<key>CFBundleVersion</key>\n"
    "\t<string>"sv,
    version_text,
    "</string>\n"
    "</dict>\n"
    "</plist>\n"sv,
};

constexpr std::size_t total_size() {
    std::size_t size = 0;
    for (std::string_view part : parts) {
        size += part.size();
    }
    return size;
}

// The section holds exactly the text: no terminating zero.
constexpr std::array<char, total_size()> joined() {
    std::array<char, total_size()> text{};
    std::size_t at = 0;
    for (std::string_view part : parts) {
        for (char c : part) {
            text[at++] = c;
        }
    }
    return text;
}

} // namespace

extern "C" {
extern const std::array<char, total_size()> zorvi_info_plist;
__attribute__((section(".info_plist"), used)) const std::array<char, total_size()>
    zorvi_info_plist = joined();
}
