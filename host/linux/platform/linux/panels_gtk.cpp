#include "platform/linux/panels_gtk.h"

#include "platform/linux/keys_keeper_x11.h"
#include "platform/linux/shell_gtk.h"
#include "platform/linux/work_area_x11.h"

#include <gtk/gtk.h>

#include <string>

namespace zorvi {
namespace {

// GTK's own button texts in the user's language.
const char* gtk_text(const char* msgid) {
    return g_dgettext("gtk30", msgid);
}

void prepare(GtkWidget* dialog, const std::optional<std::string>& folder) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_create_folders(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (folder) {
        // A folder that does not exist leaves the chooser where GTK puts it.
        gtk_file_chooser_set_current_folder(chooser, folder->c_str());
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // No parent window to be transient for: the panel stays above by itself, the way the
    // overlays and the settings window are kept in their places.
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
}

std::optional<std::string> run(GtkWidget* dialog, KeysKeeper* keys) {
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    std::optional<std::string> chosen;
    // Escape answers GTK_RESPONSE_DELETE_EVENT and the chooser still reports the pre-filled
    // name afterwards, so only an accept counts.
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = path;
            g_free(path);
        }
    }
    if (keys != nullptr) {
        keys->before_unmap(dialog);
    }
    gtk_widget_destroy(dialog);
    return chosen;
}

bool has_png_extension(const std::string& name) {
    return name.size() >= 4 && g_ascii_strcasecmp(name.c_str() + name.size() - 4, ".png") == 0;
}

// The save panel allows PNG files only: a typed name without the extension gets ".png" before
// the chooser looks at it, so that its question about replacing a file is about the name that
// will be written. An emission hook runs before every handler of "response", the chooser's own
// check among them. A name that leads into a folder is left for the chooser to open.
gboolean add_png_extension(GSignalInvocationHint*, guint n_values, const GValue* values,
                           gpointer dialog) {
    if (n_values < 2 || g_value_get_object(&values[0]) != dialog ||
        g_value_get_int(&values[1]) != GTK_RESPONSE_ACCEPT) {
        return TRUE;
    }
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gchar* typed = gtk_file_chooser_get_current_name(chooser);
    std::string name = typed != nullptr ? typed : "";
    g_free(typed);
    if (name.empty() || name.back() == '/' || has_png_extension(name)) {
        return TRUE;
    }
    gchar* folder = gtk_file_chooser_get_current_folder(chooser);
    gchar* as_path =
        g_path_is_absolute(name.c_str())
            ? g_strdup(name.c_str())
            : g_build_filename(folder != nullptr ? folder : ".", name.c_str(), nullptr);
    const bool is_folder = g_file_test(as_path, G_FILE_TEST_IS_DIR);
    g_free(as_path);
    g_free(folder);
    if (!is_folder) {
        gtk_file_chooser_set_current_name(chooser, (name + ".png").c_str());
    }
    return TRUE;
}

// The toplevel of the window shell labelled `label` (the shell tags each window it builds).
GtkWindow* shell_window_with_label(const std::string& label) {
    GtkWindow* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* it = toplevels; it != nullptr && found == nullptr; it = it->next) {
        const auto* tag =
            static_cast<const char*>(g_object_get_data(G_OBJECT(it->data), k_shell_label_key));
        if (tag != nullptr && label == tag) {
            found = GTK_WINDOW(it->data);
        }
    }
    g_list_free(toplevels);
    return found;
}

// The work area of the monitor that holds the middle of `window`.
std::optional<ScreenRect> work_area_of(GtkWindow* window) {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    gtk_window_get_position(window, &x, &y);
    gtk_window_get_size(window, &width, &height);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    return work_area_at((x + width / 2) * scale, (y + height / 2) * scale);
}

} // namespace

std::optional<std::string> PanelsGtk::ask_save_path(const std::string& name,
                                                    const std::optional<std::string>& folder) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, gtk_text("_Cancel"), GTK_RESPONSE_CANCEL,
        gtk_text("_Save"), GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    GtkFileFilter* png = gtk_file_filter_new();
    gtk_file_filter_set_name(png, "png");
    gtk_file_filter_add_pattern(png, "*.[pP][nN][gG]");
    gtk_file_chooser_add_filter(chooser, png);
    gtk_file_chooser_set_filter(chooser, png);
    prepare(dialog, folder);
    // On the display the user works on, the one the pointer is on.
    if (auto work = work_area_at_pointer()) {
        keep_in_work_area(GTK_WINDOW(dialog), *work);
    }
    // After the folder: setting a folder does not clear the name, but the name must be there.
    gtk_file_chooser_set_current_name(chooser, name.c_str());
    const guint response = g_signal_lookup("response", GTK_TYPE_DIALOG);
    const gulong hook = g_signal_add_emission_hook(response, 0, add_png_extension, dialog, nullptr);
    auto chosen = run(dialog, m_keys);
    g_signal_remove_emission_hook(response, hook);
    return chosen;
}

std::optional<std::string> PanelsGtk::pick_folder(const std::optional<std::string>& folder,
                                                  const std::string& accept_label,
                                                  const std::string& cancel_label,
                                                  const std::optional<std::string>& parent) {
    GtkWindow* owner = parent ? shell_window_with_label(*parent) : nullptr;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        nullptr, owner, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, cancel_label.c_str(),
        GTK_RESPONSE_CANCEL, accept_label.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    prepare(dialog, folder);
    std::optional<ScreenRect> work;
    if (owner != nullptr) {
        // Over the window that asked, on its monitor, not wherever GTK's primary monitor is.
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
        work = work_area_of(owner);
    }
    if (!work) {
        work = work_area_at_pointer();
    }
    if (work) {
        keep_in_work_area(GTK_WINDOW(dialog), *work);
    }
    return run(dialog, m_keys);
}

} // namespace zorvi
