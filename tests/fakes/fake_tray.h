#pragma once

#include "platform/tray.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zorvi {

// A tray that keeps its entries in memory, records the order of the calls made to it and can be
// told to fail one kind of call.
class FakeTray : public Tray {
public:
    class Item : public MenuItem {
    public:
        Item(std::string item_id, std::string text)
            : id(std::move(item_id)), m_text(std::move(text)) {}
        void set_text(std::string_view text) override;
        std::string text();
        const std::string id;

    private:
        std::mutex m_mutex;
        std::string m_text;
    };
    class Separator : public MenuSeparator {};
    class BuiltMenu : public Menu {
    public:
        // Entry ids in menu order, "-" for a separator.
        std::vector<std::string> layout;
    };

    Result<std::shared_ptr<MenuItem>> create_item(std::string_view id,
                                                  std::string_view text) override;
    Result<std::shared_ptr<MenuSeparator>> create_separator() override;
    Result<std::shared_ptr<Menu>> create_menu(const std::vector<MenuElement>& elements) override;
    Result<void> prepare_icon() override;
    Result<void> show_status_item(const StatusItemDesc& desc) override;
    Hosts status_item_hosts() override { return hosts; }

    // Chooses an entry as the user would; false when no status item is shown.
    bool click(const std::string& id);

    enum class Step { Item, Separator, Menu, IconPlace, StatusItem };
    // The call of this kind fails with `fail_text`.
    std::optional<Step> fail_step;
    std::string fail_text = "tray failure";

    std::vector<std::string> calls; // "item capture", "separator", "menu", "icon", "status"
    std::vector<std::shared_ptr<Item>> items;
    std::optional<StatusItemDesc> status;
    // A desktop with a status-item host unless a test says otherwise.
    Hosts hosts{true, false};
};

} // namespace zorvi
