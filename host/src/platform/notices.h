#pragma once

#include <string>

namespace zorvi {

// A message the user reads and dismisses: a small window of its own with one button, shown
// without waiting for the user, so that the main loop goes on. Main thread only.
class Notices {
public:
    virtual ~Notices() = default;
    // Showing the same title again while such a window is open brings that one forward with the
    // new text instead of adding a second.
    virtual void show_notice(const std::string& title, const std::string& text) = 0;
};

} // namespace zorvi
