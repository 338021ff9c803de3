#pragma once

#include "platform/notices.h"

#include <string>
#include <vector>

namespace zorvi {

// Notices that are only recorded, in the order they were shown.
class FakeNotices : public Notices {
public:
    struct Shown {
        std::string title;
        std::string text;
    };
    void show_notice(const std::string& title, const std::string& text) override {
        shown.push_back({title, text});
    }
    std::vector<Shown> shown;
};

} // namespace zorvi
