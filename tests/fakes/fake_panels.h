#pragma once

#include "platform/panels.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zorvi {

// Panels that answer at once with a scripted choice and record how they were asked. `on_ask`
// lets a test look at the world while a panel is up.
class FakePanels : public Panels {
public:
    struct Ask {
        std::string kind; // "save" or "folder"
        std::string name; // the name field (save) or the accept label (folder)
        std::optional<std::string> folder;
        std::string cancel_label; // folder only
        std::optional<std::string> parent;
    };

    std::optional<std::string> ask_save_path(const std::string& name,
                                             const std::optional<std::string>& folder) override;
    std::optional<std::string> pick_folder(const std::optional<std::string>& folder,
                                           const std::string& accept_label,
                                           const std::string& cancel_label,
                                           const std::optional<std::string>& parent) override;

    // What the user chooses; none is a cancel.
    std::optional<std::string> answer;
    std::function<void()> on_ask;
    std::vector<Ask> asks;
};

} // namespace zorvi
