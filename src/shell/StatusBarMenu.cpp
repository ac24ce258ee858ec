/*
 * Builds the rows of the tray menu as a fresh list on each call.
 */
#include "shell/StatusBarMenu.h"

#include <QCoreApplication>

namespace pellora {

QList<StatusBarMenuItem> statusBarMenu() {
    using Action = StatusBarMenuItem::Action;
    // Titles are translated at the moment of the call, so a list made before a translator is
    // installed keeps its source words.
    return {
        {Action::showGroups, QCoreApplication::translate("Pellora", "Groups"),
         QStringLiteral("macwindow"), QKeySequence()},
        {Action::openSettings, QCoreApplication::translate("Pellora", "Settings"),
         QStringLiteral("gear"), QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {Action::separator, QString(), QString(), QKeySequence()},
        {Action::quit, QCoreApplication::translate("Pellora", "Quit Pellora"), QString(),
         QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
}

}  // namespace pellora
