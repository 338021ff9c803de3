#pragma once

// Work handed to the main thread of the default GLib context, from any thread.
#include "platform/linux/shell_gtk.h"

#include <glib.h>

#include <functional>
#include <future>
#include <utility>

namespace zorvi {

using Task = std::function<void()>;

// A GSourceFunc that runs the `Task` it is given once; a failure is logged, never thrown into
// GLib. `delete_task` is its GDestroyNotify.
gboolean run_task(gpointer data);
void delete_task(gpointer data);

// Runs `task` on the main thread of the default context: at once when called there.
void invoke_on_main(std::function<void()> task);

// Runs `f` on the main thread and waits for its value.
template <typename F> auto run_on_main(const GtkShell& shell, F&& f) -> decltype(f()) {
    if (shell.is_main_thread()) {
        return f();
    }
    std::packaged_task<decltype(f())()> task(std::forward<F>(f));
    auto result = task.get_future();
    invoke_on_main([&task] { task(); });
    return result.get();
}

} // namespace zorvi
