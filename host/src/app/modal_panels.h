#pragma once

#include "context/app.h"
#include "platform/panels.h"

namespace zorvi {

// The file panels as the rest of the program sees them: each call counts as an open panel in
// `App::open_panels` while it runs. A panel runs a nested main loop, so without this a hot key
// would start a capture over it (keys going to the panel, the overlay saving the earlier
// capture); start_capture refuses while the count is not zero, as a capture already running.
class ModalPanels : public Panels {
public:
    ModalPanels(App& app, Panels& inner) : m_app(app), m_inner(inner) {}

    std::optional<std::string> ask_save_path(const std::string& name,
                                             const std::optional<std::string>& folder) override;
    std::optional<std::string> pick_folder(const std::optional<std::string>& folder,
                                           const std::string& accept_label,
                                           const std::string& cancel_label,
                                           const std::optional<std::string>& parent) override;

private:
    App& m_app;
    Panels& m_inner;
};

} // namespace zorvi
