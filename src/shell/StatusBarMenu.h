#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

namespace pellora {

// One row of the tray item's menu, as plain data, so that its order, titles, shortcuts and
// what each row does can be checked without a tray.
struct StatusBarMenuItem {
    enum class Action { separator, showGroups, openSettings, quit };

    Action action = Action::separator;
    // Shown as plain text; empty for the separator.
    QString title;
    // A Symbols name, or empty for none.
    QString symbol;
    QKeySequence shortcut;

    bool isSeparator() const { return action == Action::separator; }
};

// The tray item's menu, top to bottom.
QList<StatusBarMenuItem> statusBarMenu();

}  // namespace pellora
