/*
 * Each tray call first appends its name to calls, then fails with fail_text when fail_step names
 * it, so a test sees the order of steps up to and including the failing one. Created items are
 * kept in items, and a shown status item's description is kept so that click can invoke its menu
 * callback.
 */
#include "fakes/fake_tray.h"

namespace zorvi {

void FakeTray::Item::set_text(std::string_view text) {
    std::lock_guard lock(m_mutex);
    m_text = text;
}

std::string FakeTray::Item::text() {
    std::lock_guard lock(m_mutex);
    return m_text;
}

Result<std::shared_ptr<MenuItem>> FakeTray::create_item(std::string_view id,
                                                        std::string_view text) {
    calls.push_back("item " + std::string(id));
    if (fail_step == Step::Item) {
        return Error(fail_text);
    }
    auto item = std::make_shared<Item>(std::string(id), std::string(text));
    items.push_back(item);
    return std::shared_ptr<MenuItem>(item);
}

Result<std::shared_ptr<MenuSeparator>> FakeTray::create_separator() {
    calls.push_back("separator");
    if (fail_step == Step::Separator) {
        return Error(fail_text);
    }
    return std::shared_ptr<MenuSeparator>(std::make_shared<Separator>());
}

Result<std::shared_ptr<Menu>> FakeTray::create_menu(const std::vector<MenuElement>& elements) {
    calls.push_back("menu");
    if (fail_step == Step::Menu) {
        return Error(fail_text);
    }
    auto menu = std::make_shared<BuiltMenu>();
    for (const auto& element : elements) {
        if (const auto* item = std::get_if<std::shared_ptr<MenuItem>>(&element)) {
            // Elements must be items made by this fake, since any other MenuItem makes the
            // reference dynamic_cast throw std::bad_cast. An item, a separator and an item give,
            // for example, {"capture", "-", "quit"}.
            menu->layout.push_back(dynamic_cast<Item&>(**item).id);
        } else {
            menu->layout.emplace_back("-");
        }
    }
    return std::shared_ptr<Menu>(menu);
}

Result<void> FakeTray::prepare_icon() {
    calls.push_back("icon");
    if (fail_step == Step::IconPlace) {
        return Error(fail_text);
    }
    return ok_result();
}

Result<void> FakeTray::show_status_item(const StatusItemDesc& desc) {
    calls.push_back("status");
    if (fail_step == Step::StatusItem) {
        return Error(fail_text);
    }
    // Stored only on success, so a failed show leaves any earlier description in place.
    status = desc;
    return ok_result();
}

bool FakeTray::click(const std::string& id) {
    if (!status || !status->on_menu_click) {
        return false;
    }
    status->on_menu_click(id);
    return true;
}

} // namespace zorvi
