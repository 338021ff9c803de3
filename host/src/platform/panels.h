#pragma once

#include <optional>
#include <string>

namespace zorvi {

// The system's modal file panels. Main thread only: a call returns when the user closes the
// panel. While it is open the main loop keeps serving other events, so a caller must hold no
// state lock across the call. Paths are text as the panel reports them.
class Panels {
public:
    virtual ~Panels() = default;

    // A save panel with `name` in its name field, creating folders allowed, PNG files only and a
    // question before an existing file is replaced. It starts in `folder` when one is given and
    // stays above the overlay windows. None when the user cancels or closes it.
    virtual std::optional<std::string> ask_save_path(const std::string& name,
                                                     const std::optional<std::string>& folder) = 0;

    // A panel that chooses one folder, creating folders allowed, with `accept_label` on its
    // confirm button and `cancel_label` on the other. It starts in `folder` when one is given,
    // belongs to the window labelled `parent` when there is one (placed over it, kept above it)
    // and stays above the settings window. None when the user cancels or closes it.
    virtual std::optional<std::string> pick_folder(const std::optional<std::string>& folder,
                                                   const std::string& accept_label,
                                                   const std::string& cancel_label,
                                                   const std::optional<std::string>& parent) = 0;
};

} // namespace zorvi
