#pragma once

// GTK paces a window's frames twice over, and an overlay pays for both on every pointer move:
// GDK holds a pointer motion that arrives alone in its queue until the window's next frame, and
// the frame clock starts a paint no sooner than a frame period (16.7 ms) after the one before.
// A move that comes shortly after a paint, as each one does while the user drags, thus waits
// once before the page sees it and once more before the engine's new frame reaches the screen.
// An overlay takes neither wait: its motions are handed on in the main-loop turn that read
// them, and each frame of its engine is painted as soon as it has arrived.
#include <gtk/gtk.h>

#include <string>

namespace zorvi {

// Once, after GTK's initialisation. Motions are handed on at once only while
// `set_motion_at_once(true)`.
void deliver_motion_at_once();
void set_motion_at_once(bool at_once);

// For each window built, before it is realized: an overlay (`paint_at_once`) paints each frame
// as it arrives; every window reports its invalidations to the stage trace.
void pace_window(GtkWidget* window, const std::string& label, bool paint_at_once);

} // namespace zorvi
