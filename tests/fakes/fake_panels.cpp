#include "fakes/fake_panels.h"

namespace zorvi {

std::optional<std::string> FakePanels::ask_save_path(const std::string& name,
                                                     const std::optional<std::string>& folder) {
    if (on_ask) {
        on_ask();
    }
    asks.push_back({"save", name, folder});
    return answer;
}

std::optional<std::string> FakePanels::pick_folder(const std::optional<std::string>& folder,
                                                   const std::string& accept_label) {
    if (on_ask) {
        on_ask();
    }
    asks.push_back({"folder", accept_label, folder});
    return answer;
}

} // namespace zorvi
