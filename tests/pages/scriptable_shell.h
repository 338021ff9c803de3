#pragma once

#include "platform/linux/shell_gtk.h"

#include <functional>
#include <string>
#include <string_view>

namespace zorvi::pages {

// The program's window shell with one operation that only the tests need: running a script in a
// page and reading back what it answers.
class ScriptableShell final : public GtkShell {
public:
    using GtkShell::GtkShell;

    // Runs `body` as the body of an async function in the page of `label` and hands the value
    // it resolves with, as JSON text ("undefined" for none), or its failure to `done` on the
    // main thread.
    void call_script(std::string_view label, std::string body,
                     std::function<void(Result<std::string>)> done);
};

} // namespace zorvi::pages
