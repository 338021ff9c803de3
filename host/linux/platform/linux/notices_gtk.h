#pragma once

#include "platform/notices.h"

#include <map>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace zorvi {

// A GtkMessageDialog with one OK button, kept above other windows and gone when answered.
class NoticesGtk final : public Notices {
public:
    NoticesGtk() = default;
    NoticesGtk(const NoticesGtk&) = delete;
    NoticesGtk& operator=(const NoticesGtk&) = delete;
    ~NoticesGtk() override;
    void show_notice(const std::string& title, const std::string& text) override;

private:
    // The open dialog of each title.
    std::map<std::string, GtkWidget*> m_open;
};

} // namespace zorvi
