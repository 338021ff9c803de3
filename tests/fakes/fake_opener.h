#pragma once

#include "platform/opener.h"

#include <optional>
#include <string>
#include <vector>

namespace zorvi {

// An opener that records what it was asked to open and can be told that the child cannot start.
class FakeOpener : public Opener {
public:
    Result<void> open(const std::string& address) override;
    void open_privacy_pane() override;

    std::optional<std::string> fail_start;
    std::vector<std::string> opened;
    int privacy_panes = 0;
};

} // namespace zorvi
