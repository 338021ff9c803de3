#pragma once

// The GTK half of the stage trace (base/stage_trace.h): the input as GDK reads and dispatches
// it, and each window's paints and the moment their pixels are on the X server. Nothing is
// installed unless the trace is on.
#include <gtk/gtk.h>

#include <string>

namespace zorvi {

// Once, after GTK's initialisation.
void trace_gtk_input();

// For each window built, with the view it shows and its label.
void trace_gtk_window(GtkWidget* window, GtkWidget* view, const std::string& label);

// After a paint of `window` outside its frame clock (frame_pacing_gtk): as after a frame.
void trace_gtk_painted(GtkWidget* window);

} // namespace zorvi
