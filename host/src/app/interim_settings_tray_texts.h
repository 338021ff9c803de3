#pragma once

// Stand-in for the menu-text functions until the status-bar menu lands; removed at merge.

#include "config/config.h"

#include <string>
#include <string_view>

namespace zorvi {

struct TrayTexts {
    std::string capture;
    std::string settings;
    std::string quit;
};

TrayTexts tray_texts(const Config& config);
std::string hotkey_symbols(std::string_view text);

} // namespace zorvi
