#pragma once

#include "platform/tray.h"

#include <memory>

namespace zorvi {

// The status item as a StatusNotifierItem (libayatana-appindicator) with a GtkMenu. The icon is
// written as a PNG into a private folder of the user's runtime directory, named as a symbolic
// icon so that panels recolour it; the folder goes with the tray. Needs GTK initialised.
class TrayAppIndicator final : public Tray {
public:
    TrayAppIndicator();
    ~TrayAppIndicator() override;
    TrayAppIndicator(const TrayAppIndicator&) = delete;
    TrayAppIndicator& operator=(const TrayAppIndicator&) = delete;

    // Removes the folder of the icon files now, for an end that skips the destructor.
    void remove_icon_folder();

    Result<std::shared_ptr<MenuItem>> create_item(std::string_view id,
                                                  std::string_view text) override;
    Result<std::shared_ptr<MenuSeparator>> create_separator() override;
    Result<std::shared_ptr<Menu>> create_menu(const std::vector<MenuElement>& elements) override;
    // The icon's folder in the first runtime folder candidate where one can be made.
    Result<void> prepare_icon() override;
    Result<void> show_status_item(const StatusItemDesc& desc) override;
    // A registered host behind the session bus's StatusNotifierWatcher; an owner of the X
    // screen's system-tray selection.
    Hosts status_item_hosts() override;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace zorvi
