#pragma once

#include "platform/panels.h"

namespace zorvi {

class KeysKeeper;

// GtkFileChooserDialog panels, run modally on the main thread. A panel that closes with the keys
// hands them on through `keys`, when given.
class PanelsGtk : public Panels {
public:
    explicit PanelsGtk(KeysKeeper* keys = nullptr) : m_keys(keys) {}

    std::optional<std::string> ask_save_path(const std::string& name,
                                             const std::optional<std::string>& folder) override;
    std::optional<std::string> pick_folder(const std::optional<std::string>& folder,
                                           const std::string& accept_label,
                                           const std::string& cancel_label,
                                           const std::optional<std::string>& parent) override;

private:
    KeysKeeper* m_keys;
};

} // namespace zorvi
