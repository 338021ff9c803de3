#pragma once

#include "platform/panels.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zorvi {

// File panels that answer at once with a set path (or a cancel) and record how they were asked.
class FinishFakePanels : public Panels {
public:
    struct Ask {
        std::string name;
        std::optional<std::string> folder;
    };

    std::optional<std::string> ask_save_path(const std::string& name,
                                             const std::optional<std::string>& folder) override {
        if (on_ask) {
            on_ask();
        }
        asks.push_back({name, folder});
        return answer;
    }
    std::optional<std::string> pick_folder(const std::optional<std::string>&, const std::string&,
                                           const std::string&,
                                           const std::optional<std::string>&) override {
        return answer;
    }

    // None: the user cancels.
    std::optional<std::string> answer;
    std::function<void()> on_ask;
    std::vector<Ask> asks;
};

} // namespace zorvi
