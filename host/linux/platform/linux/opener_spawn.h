#pragma once

#include "platform/opener.h"

#include <string>
#include <utility>

namespace zorvi {

// Opens addresses with xdg-open (or another program given by its name or path).
class OpenerSpawn : public Opener {
public:
    explicit OpenerSpawn(std::string program = "xdg-open") : m_program(std::move(program)) {}

    Result<void> open(const std::string& address) override;
    void open_privacy_pane() override;

private:
    std::string m_program;
};

} // namespace zorvi
