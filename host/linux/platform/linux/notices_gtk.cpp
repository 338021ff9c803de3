/*
 * Shows warning dialogs keyed by title: a notice whose title already has an open dialog rewrites
 * that dialog's text and presents it again instead of opening another. Answering destroys a
 * dialog, and its destroy handler erases it from the map, which the destructor relies on to empty
 * the map.
 */
#include "platform/linux/notices_gtk.h"

#include <gtk/gtk.h>

namespace zorvi {
namespace {

void on_response(GtkDialog* dialog, gint, gpointer) {
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_destroy(GtkWidget* gone, gpointer data) {
    auto* open = static_cast<std::map<std::string, GtkWidget*>*>(data);
    // Matched by pointer, since the destroy handler receives the map but not the title.
    std::erase_if(*open, [gone](const auto& entry) { return entry.second == gone; });
}

} // namespace

NoticesGtk::~NoticesGtk() {
    // Each destroy takes its dialog out of m_open.
    while (!m_open.empty()) {
        gtk_widget_destroy(m_open.begin()->second);
    }
}

void NoticesGtk::show_notice(const std::string& title, const std::string& text) {
    auto found = m_open.find(title);
    GtkWidget* dialog = found != m_open.end() ? found->second : nullptr;
    if (dialog == nullptr) {
        dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
                                        GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", text.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
        g_signal_connect(dialog, "response", G_CALLBACK(on_response), nullptr);
        m_open[title] = dialog;
        g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), &m_open);
    } else {
        // Only the primary text changes; the title and button stay as they were.
        g_object_set(dialog, "text", text.c_str(), nullptr);
    }
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace zorvi
