/*
 * Runs GTK's default main context one blocking iteration per step, and turns SIGTERM and SIGINT
 * into calls of the stored termination handler on the loop's thread.
 */
#include "platform/linux/main_loop_gtk.h"

#include <csignal>
#include <glib-unix.h>
#include <gtk/gtk.h>

namespace zorvi {

MainLoopGtk::MainLoopGtk(int& argc, char**& argv) {
    gtk_init(&argc, &argv);
}

MainLoopGtk::~MainLoopGtk() {
    for (unsigned source : m_sources) {
        g_source_remove(source);
    }
}

void MainLoopGtk::on_termination(std::function<void()> handler) {
    m_termination = std::move(handler);
    // Sources are added on the first call only; later calls just replace the handler that deliver
    // reads at each signal.
    if (!m_sources.empty()) {
        return;
    }
    auto deliver = [](gpointer data) -> gboolean {
        auto* self = static_cast<MainLoopGtk*>(data);
        if (self->m_termination) {
            self->m_termination();
        }
        // Keeps the source, so a repeated signal calls the handler again.
        return G_SOURCE_CONTINUE;
    };
    for (int signal : {SIGTERM, SIGINT}) {
        m_sources.push_back(g_unix_signal_add(signal, deliver, this));
    }
}

void MainLoopGtk::step() {
    g_main_context_iteration(nullptr, TRUE);
}

void MainLoopGtk::wake() {
    g_main_context_wakeup(nullptr);
}

} // namespace zorvi
