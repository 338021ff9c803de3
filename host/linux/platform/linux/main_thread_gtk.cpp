/*
 * Posts tasks to the default GLib context as heap-allocated Task objects that GLib runs once and
 * then frees through delete_task.
 */
#include "platform/linux/main_thread_gtk.h"

#include "base/log.h"

namespace zorvi {

gboolean run_task(gpointer data) {
    try {
        (*static_cast<Task*>(data))();
    } catch (const std::exception& e) {
        log_line(std::string("posted task failed: ") + e.what());
    } catch (...) {
        log_line("posted task failed");
    }
    // One run only; GLib then calls delete_task on the data.
    return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) {
    delete static_cast<Task*>(data);
}

void invoke_on_main(std::function<void()> task) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task, new Task(std::move(task)),
                               delete_task);
}

} // namespace zorvi
