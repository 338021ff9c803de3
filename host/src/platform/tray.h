#pragma once

#include "base/result.h"
#include "base/rgba_image.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorvi {

// A status-bar menu entry; changing its text changes the entry shown in the menu.
class MenuItem {
public:
    virtual ~MenuItem() = default;
    virtual void set_text(std::string_view text) = 0;
};

// A separator line between menu entries.
class MenuSeparator {
public:
    virtual ~MenuSeparator() = default;
};

// A menu assembled from entries and separators, ready for the status item.
class Menu {
public:
    virtual ~Menu() = default;
};

using MenuElement = std::variant<std::shared_ptr<MenuItem>, std::shared_ptr<MenuSeparator>>;

struct StatusItemDesc {
    RgbaImage icon;
    // Drawn by the system in the panel's colours from the alpha channel alone.
    bool icon_is_template = true;
    // The template icon as an SVG drawing the panel can recolour; empty: only the pixels.
    std::string icon_svg;
    std::shared_ptr<Menu> menu;
    // Called on the main thread with the id of the entry the user chose.
    std::function<void(const std::string& id)> on_menu_click;
};

// The status-bar item and its menu. The menu opens on a click on the item; the item has no title
// and no tooltip. Everything here runs on the main thread, except MenuItem::set_text, which may
// be called from any thread.
class Tray {
public:
    virtual ~Tray() = default;
    virtual Result<std::shared_ptr<MenuItem>> create_item(std::string_view id,
                                                          std::string_view text) = 0;
    virtual Result<std::shared_ptr<MenuSeparator>> create_separator() = 0;
    virtual Result<std::shared_ptr<Menu>> create_menu(const std::vector<MenuElement>& elements) = 0;
    // Makes ready what the status item's icon needs before the item can be shown (on Linux, a
    // private folder of the user's session that the panel reads the icon's files from). An
    // error, with the reasons, when that cannot be had: the item is then not shown at all.
    virtual Result<void> prepare_icon() = 0;
    // The tray keeps the status item for the life of the process; it is shown once, after
    // prepare_icon has succeeded.
    virtual Result<void> show_status_item(const StatusItemDesc& desc) = 0;

    // Where a shown status item can appear now: a host of status items on the session bus, or
    // the desktop's older tray, which the item falls back to without such a host.
    struct Hosts {
        bool item_host = false;
        bool legacy_tray = false;
    };
    virtual Hosts status_item_hosts() = 0;
};

} // namespace zorvi
