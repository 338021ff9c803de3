#pragma once

// Logical sizes to whole units, and the size hints of a window the user may not resize.
#include <gtk/gtk.h>

#include <cmath>

namespace zorvi {

inline int to_int(double v) {
    return static_cast<int>(std::lround(v));
}

// The one size a window the user may not resize has: its minimum and its maximum.
void fix_size(GtkWindow* window, int width, int height);

} // namespace zorvi
