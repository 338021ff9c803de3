#pragma once

#include <gtk/gtk.h>

#include <memory>

namespace zorvi {

// Keeps the keyboard somewhere when a window of ours that has it goes away. X gives the keys of
// a window that is unmapped to its parent, and once the window manager's frame around it goes
// too, to no window at all: some window managers (kwin_x11) then leave the focus at None, where
// no key is delivered, the root window's passive grabs (the capture hot key) included. So the
// keys are handed on while the window still has them, where keys_after_close says: to the window
// of ours that had them last, else to the window outside the program that had them before ours
// took them, else to the window under the pointer until the window manager chooses.
class KeysKeeper {
public:
    // Watches the display GTK opened; on a display that is not X11 it does nothing.
    KeysKeeper();
    ~KeysKeeper();
    KeysKeeper(const KeysKeeper&) = delete;
    KeysKeeper& operator=(const KeysKeeper&) = delete;

    // Notes where the keys are now, before a window of ours takes them: the outside window
    // that has them is the one they go back to.
    void note_outside_focus();
    // Hands the keys on if `window` (a GtkWindow of ours) has them; called just before it is
    // hidden or destroyed.
    void before_unmap(GtkWidget* window);
    // Marks `window` (a GtkWindow of ours) as mapped where neither the pointer nor the keys can
    // reach it (a hidden overlay under its veil), or as reachable again: the keys are never
    // handed to it while it is veiled.
    static void set_veiled(GtkWidget* window, bool veiled);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace zorvi
