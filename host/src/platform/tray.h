#pragma once

#include <string>
#include <string_view>

namespace zorvi {

// A status-bar menu entry; changing its text changes the entry shown in the menu.
class MenuItem {
public:
    virtual ~MenuItem() = default;
    virtual void set_text(std::string_view text) = 0;
};

} // namespace zorvi
