/*
 * Counts each file-panel call in App::open_panels for as long as it runs. An OpenPanel guard
 * raises the count when the call begins and lowers it when the call ends, an exception included.
 * The call itself goes to the inner Panels with its arguments unchanged.
 */
#include "app/modal_panels.h"

namespace zorvi {
namespace {

// Counts the panel as open for as long as the call runs, whichever way it ends.
class OpenPanel {
public:
    explicit OpenPanel(App& app) : m_app(app) { ++m_app.open_panels; }
    ~OpenPanel() { --m_app.open_panels; }
    // Copying is deleted, so one raise of the count can never be lowered twice by a copied guard.
    OpenPanel(const OpenPanel&) = delete;
    OpenPanel& operator=(const OpenPanel&) = delete;

private:
    App& m_app;
};

} // namespace

std::optional<std::string> ModalPanels::ask_save_path(const std::string& name,
                                                      const std::optional<std::string>& folder) {
    OpenPanel open(m_app);
    return m_inner.ask_save_path(name, folder);
}

std::optional<std::string> ModalPanels::pick_folder(const std::optional<std::string>& folder,
                                                    const std::string& accept_label,
                                                    const std::string& cancel_label,
                                                    const std::optional<std::string>& parent) {
    OpenPanel open(m_app);
    return m_inner.pick_folder(folder, accept_label, cancel_label, parent);
}

} // namespace zorvi
