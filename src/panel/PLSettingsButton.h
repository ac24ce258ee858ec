#pragma once

#include "panel/SidebarRow.h"

class QAction;

namespace pellora {

// The sidebar's last row: the gear, "Settings" and its Ctrl+, hint, inset 8 by 6. It closes
// the panel and shows the settings window; Ctrl+, anywhere in its window does the same.
class PLSettingsButton : public SidebarRow {
    Q_OBJECT
public:
    explicit PLSettingsButton(QWidget* parent = nullptr);

    void settingsTapped();
    QAction* shortcutAction() const { return shortcut_; }

private:
    QAction* shortcut_;
};

}  // namespace pellora
