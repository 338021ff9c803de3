#pragma once

#include "platform/linux/shell_window_gtk.h"

namespace zorvi {

// The overlay window on a Wayland display (shell_gtk_wayland.cpp). A Wayland client can neither
// place a window nor grab the keyboard. Where the compositor offers layer surfaces
// (wlr-layer-shell: sway and the other wlroots compositors, KDE), an overlay is a surface of the
// overlay layer on its output, above every window (fullscreen ones too, whose state it leaves
// alone), with the keys while the pointer is over it. Elsewhere (GNOME) it is a toplevel without
// decorations made fullscreen on the output at its place; the compositor gives it the keys when
// it maps it on the output the user works on, and as the pointer moves or clicks onto another
// output's overlay.
bool is_wayland_display();
GtkWidget* new_wayland_overlay(const WindowDesc& desc);
void show_wayland_overlay(ShellWindow& w);
void focus_wayland_overlay(ShellWindow& w);

} // namespace zorvi
