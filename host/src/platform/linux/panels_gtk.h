/*
 * Declares PanelsGtk, which overrides the two Panels dialogs: a question for a path to save a
 * named file under, and a folder pick with given button labels, each answering with an optional
 * path string.
 */
#pragma once

#include "platform/panels.h"

namespace zorvi {

// GtkFileChooserDialog panels, run modally on the main thread.
class PanelsGtk : public Panels {
public:
    std::optional<std::string> ask_save_path(const std::string& name,
                                             const std::optional<std::string>& folder) override;
    std::optional<std::string> pick_folder(const std::optional<std::string>& folder,
                                           const std::string& accept_label,
                                           const std::string& cancel_label,
                                           const std::optional<std::string>& parent) override;
};

} // namespace zorvi
