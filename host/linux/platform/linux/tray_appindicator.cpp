#include "platform/linux/tray_appindicator.h"

#include "base/log.h"
#include "base/runtime_folder.h"
#include "platform/platform_failure.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

namespace zorvi {
namespace {

constexpr const char* indicator_id = "zorvi";
// A "-symbolic" name asks the panel to draw the icon in its own colours from the alpha channel.
constexpr const char* template_icon_name = "zorvi-tray-symbolic";
constexpr const char* plain_icon_name = "zorvi-tray";

bool on_main_thread() {
    return g_main_context_is_owner(g_main_context_default()) != 0;
}

class GtkEntry final : public MenuItem {
public:
    explicit GtkEntry(GtkWidget* widget) : m_widget(GTK_WIDGET(g_object_ref_sink(widget))) {}
    ~GtkEntry() override { g_object_unref(m_widget); }

    void set_text(std::string_view text) override {
        if (on_main_thread()) {
            gtk_menu_item_set_label(GTK_MENU_ITEM(m_widget), std::string(text).c_str());
            return;
        }
        // GTK belongs to the main thread: the change goes there with its own reference.
        struct Change {
            GtkWidget* widget;
            std::string text;
        };
        auto* change = new Change{GTK_WIDGET(g_object_ref(m_widget)), std::string(text)};
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* c = static_cast<Change*>(data);
                gtk_menu_item_set_label(GTK_MENU_ITEM(c->widget), c->text.c_str());
                return G_SOURCE_REMOVE;
            },
            change,
            [](gpointer data) {
                auto* c = static_cast<Change*>(data);
                g_object_unref(c->widget);
                delete c;
            });
    }

    GtkWidget* widget() const { return m_widget; }

private:
    GtkWidget* m_widget;
};

class GtkSeparatorEntry final : public MenuSeparator {
public:
    GtkSeparatorEntry() : m_widget(GTK_WIDGET(g_object_ref_sink(gtk_separator_menu_item_new()))) {}
    ~GtkSeparatorEntry() override { g_object_unref(m_widget); }
    GtkWidget* widget() const { return m_widget; }

private:
    GtkWidget* m_widget;
};

class GtkMenuHolder final : public Menu {
public:
    GtkMenuHolder() : m_widget(GTK_WIDGET(g_object_ref_sink(gtk_menu_new()))) {}
    ~GtkMenuHolder() override { g_object_unref(m_widget); }
    GtkWidget* widget() const { return m_widget; }

private:
    GtkWidget* m_widget;
};

std::string gerror_text(GError* error) {
    std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown";
    g_clear_error(&error);
    return text;
}

} // namespace

struct TrayAppIndicator::Impl {
    AppIndicator* indicator = nullptr;
    GDBusConnection* bus = nullptr;
    std::shared_ptr<Menu> menu;
    std::string icon_dir;
    std::function<void(const std::string&)> on_click;
    // Widgets whose "activate" reaches this tray, disconnected when it goes.
    std::vector<GtkWidget*> entries;

    static void on_activate(GtkMenuItem* item, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "zorvi-id"));
        if (id == nullptr || !self->on_click) {
            return;
        }
        try {
            self->on_click(id);
        } catch (const std::exception& e) {
            log_line(std::string("menu handler failed: ") + e.what());
        }
    }

    // The private folder the panel reads the icon files from, made on first use. Folders that
    // processes killed before their clean-up left behind go first.
    Result<void> ensure_icon_dir() {
        if (!icon_dir.empty()) {
            return ok_result();
        }
        const RuntimeEnv env = runtime_env_of_process();
        remove_stale_tray_folders(env, process_is_running);
        auto made = make_tray_icon_folder(env, getpid());
        if (!made) {
            return made.error();
        }
        icon_dir = made->string();
        return ok_result();
    }

    // Writes the drawing as <folder>/<name>.svg and returns the folder.
    Result<std::string> write_svg_icon(const std::string& svg, const std::string& name) {
        if (auto dir = ensure_icon_dir(); !dir) {
            return dir.error();
        }
        const std::string path = icon_dir + "/" + name + ".svg";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << svg;
        out.close();
        if (!out) {
            return platform_error(PlatformFailure::CannotWriteStatusIcon, {path});
        }
        return icon_dir;
    }

    // Writes the icon as <folder>/<name>.png and returns the folder.
    Result<std::string> write_icon(const RgbaImage& icon, const std::string& name) {
        if (icon.width == 0 || icon.height == 0 ||
            icon.pixels.size() != size_t{icon.width} * icon.height * 4) {
            return platform_error(PlatformFailure::StatusIconWithoutPixels);
        }
        if (auto dir = ensure_icon_dir(); !dir) {
            return dir.error();
        }
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
            icon.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
            static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr);
        if (pixbuf == nullptr) {
            return platform_error(PlatformFailure::CannotMakeStatusIconImage);
        }
        std::string path = icon_dir + "/" + name + ".png";
        GError* error = nullptr;
        gboolean saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr);
        g_object_unref(pixbuf);
        if (saved == 0) {
            return platform_error(PlatformFailure::CannotSaveStatusIcon, {gerror_text(error)});
        }
        return icon_dir;
    }
};

TrayAppIndicator::TrayAppIndicator() : m_impl(std::make_unique<Impl>()) {}

TrayAppIndicator::~TrayAppIndicator() {
    for (GtkWidget* widget : m_impl->entries) {
        g_signal_handlers_disconnect_by_data(widget, m_impl.get());
    }
    if (m_impl->indicator != nullptr) {
        g_object_unref(m_impl->indicator);
    }
    if (m_impl->bus != nullptr) {
        g_object_unref(m_impl->bus);
    }
    remove_icon_folder();
}

void TrayAppIndicator::remove_icon_folder() {
    if (!m_impl->icon_dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_impl->icon_dir, ignored);
        m_impl->icon_dir.clear();
    }
}

Result<std::shared_ptr<MenuItem>> TrayAppIndicator::create_item(std::string_view id,
                                                                std::string_view text) {
    GtkWidget* widget = gtk_menu_item_new_with_label(std::string(text).c_str());
    if (widget == nullptr) {
        return platform_error(PlatformFailure::CannotCreateMenuEntry, {id});
    }
    auto entry = std::make_shared<GtkEntry>(widget);
    g_object_set_data_full(G_OBJECT(widget), "zorvi-id", g_strdup(std::string(id).c_str()), g_free);
    g_signal_connect(widget, "activate", G_CALLBACK(Impl::on_activate), m_impl.get());
    m_impl->entries.push_back(widget);
    return std::shared_ptr<MenuItem>(entry);
}

Result<std::shared_ptr<MenuSeparator>> TrayAppIndicator::create_separator() {
    return std::shared_ptr<MenuSeparator>(std::make_shared<GtkSeparatorEntry>());
}

Result<std::shared_ptr<Menu>>
TrayAppIndicator::create_menu(const std::vector<MenuElement>& elements) {
    std::vector<GtkWidget*> widgets;
    for (const auto& element : elements) {
        GtkWidget* widget = nullptr;
        if (const auto* item = std::get_if<std::shared_ptr<MenuItem>>(&element)) {
            if (auto* entry = dynamic_cast<GtkEntry*>(item->get())) {
                widget = entry->widget();
            }
        } else if (auto* separator = dynamic_cast<GtkSeparatorEntry*>(
                       std::get<std::shared_ptr<MenuSeparator>>(element).get())) {
            widget = separator->widget();
        }
        if (widget == nullptr) {
            return platform_error(PlatformFailure::MenuEntryOfAnotherTray);
        }
        if (gtk_widget_get_parent(widget) != nullptr) {
            return platform_error(PlatformFailure::MenuEntryInAMenuAlready);
        }
        widgets.push_back(widget);
    }
    auto menu = std::make_shared<GtkMenuHolder>();
    for (GtkWidget* widget : widgets) {
        gtk_menu_shell_append(GTK_MENU_SHELL(menu->widget()), widget);
    }
    gtk_widget_show_all(menu->widget());
    return std::shared_ptr<Menu>(menu);
}

Result<void> TrayAppIndicator::prepare_icon() {
    return m_impl->ensure_icon_dir();
}

Result<void> TrayAppIndicator::show_status_item(const StatusItemDesc& desc) {
    if (m_impl->indicator != nullptr) {
        return platform_error(PlatformFailure::StatusItemShownAlready);
    }
    auto* menu = dynamic_cast<GtkMenuHolder*>(desc.menu.get());
    if (menu == nullptr) {
        return platform_error(PlatformFailure::MenuOfAnotherTray);
    }
    std::string name = desc.icon_is_template ? template_icon_name : plain_icon_name;
    // GTK recolours a symbolic icon only when it is an SVG drawing.
    auto dir = desc.icon_is_template && !desc.icon_svg.empty()
                   ? m_impl->write_svg_icon(desc.icon_svg, name)
                   : m_impl->write_icon(desc.icon, name);
    if (!dir) {
        return dir.error();
    }
    // libayatana-appindicator fetches the session bus and watches for the watcher's name at the
    // same time; when the name's answer comes first it builds its watcher proxy on a missing
    // connection and the item is never registered. With the shared connection already open the
    // bus arrives first; this can go once the library waits for its connection. Without a
    // session bus the library shows a legacy tray icon instead.
    if (m_impl->bus == nullptr) {
        GError* error = nullptr;
        m_impl->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        g_clear_error(&error);
    }
    // Without a status-item host the library's legacy tray icon walks the default icon theme's
    // NULL-terminated search path until it meets the icon folder, and reads past the list's end
    // when the folder is not in it. With the folder on the path the walk stops there; this can
    // go once the library bounds that walk.
    gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), dir->c_str());
    AppIndicator* indicator = app_indicator_new_with_path(
        indicator_id, name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS, dir->c_str());
    if (indicator == nullptr) {
        return platform_error(PlatformFailure::CannotCreateStatusItem);
    }
    // A Wayland session has no legacy tray: the library's GtkStatusIcon there only writes GTK
    // criticals. Without a status-item host the item then waits for one to appear.
    GdkDisplay* display = gdk_display_get_default();
    if (display != nullptr && !GDK_IS_X11_DISPLAY(display)) {
        APP_INDICATOR_GET_CLASS(indicator)->fallback = nullptr;
    }
    m_impl->indicator = indicator;
    m_impl->menu = desc.menu;
    m_impl->on_click = desc.on_menu_click;
    app_indicator_set_menu(indicator, GTK_MENU(menu->widget()));
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    return ok_result();
}

Tray::Hosts TrayAppIndicator::status_item_hosts() {
    Hosts hosts;
    if (m_impl->bus != nullptr) {
        GVariant* reply = g_dbus_connection_call_sync(
            m_impl->bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
            "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.kde.StatusNotifierWatcher",
                          "IsStatusNotifierHostRegistered"),
            G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, nullptr);
        if (reply != nullptr) {
            GVariant* value = nullptr;
            g_variant_get(reply, "(v)", &value);
            hosts.item_host =
                g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
            g_variant_unref(value);
            g_variant_unref(reply);
        }
    }
    GdkDisplay* display = gdk_display_get_default();
    if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
        ::Display* x = GDK_DISPLAY_XDISPLAY(display);
        const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
        hosts.legacy_tray = XGetSelectionOwner(x, XInternAtom(x, selection.c_str(), False)) != None;
    }
    return hosts;
}

} // namespace zorvi
