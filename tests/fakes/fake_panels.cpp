/*
 * Both panels run the test's on_ask hook first, then record the request in asks and return the
 * same scripted answer, so from inside the hook a test sees the asks made before the current one.
 */
#include "fakes/fake_panels.h"

namespace zorvi {

std::optional<std::string> FakePanels::ask_save_path(const std::string& name,
                                                     const std::optional<std::string>& folder) {
    if (on_ask) {
        on_ask();
    }
    asks.push_back({"save", name, folder, "", std::nullopt});
    return answer;
}

std::optional<std::string> FakePanels::pick_folder(const std::optional<std::string>& folder,
                                                   const std::string& accept_label,
                                                   const std::string& cancel_label,
                                                   const std::optional<std::string>& parent) {
    if (on_ask) {
        on_ask();
    }
    asks.push_back({"folder", accept_label, folder, cancel_label, parent});
    return answer;
}

} // namespace zorvi
