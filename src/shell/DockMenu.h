#pragma once

#include "store/AppGroup.h"

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

class QMenu;
class QWidget;

namespace pellora {

// The menu of the program's Dock tile, as data built afresh each time it is asked for: in the
// main program one submenu per group, in a standalone copy the flat menu of its own group.
// Hosts render it as a QMenu or as the actions of a desktop entry.
struct DockMenuEntry {
    enum class Kind { application, separator, openAll, hideAll, quitAll, group };

    Kind kind = Kind::separator;
    QString title;
    QString bundleID;              // application
    QList<AppItem> items;          // openAll, hideAll, quitAll
    QImage icon;                   // application, 18 points
    QList<DockMenuEntry> submenu;  // group

    bool operator==(const DockMenuEntry&) const = default;
};

namespace DockMenu {

inline constexpr int iconPoints = 18;

enum class Icons { loaded, none };

// The applications of the group, then, when it has any, a separator and Open All, Hide All
// and Quit All. Without icons for renderings that show none (desktop actions).
QList<DockMenuEntry> groupMenu(const AppGroup& group, Icons icons = Icons::loaded);

// An agent's own group gives its group menu; the main program's groups one entry each, titled
// with the emoji and the name. Nothing without a group.
std::optional<QList<DockMenuEntry>> menu(const std::optional<AppGroup>& agentGroup,
                                         const QList<AppGroup>& groups);

// The application's icon at 18 points: the cached icon, loaded into the cache when missing,
// scaled as a copy.
QImage menuIcon(const QString& bundleID);

// What choosing the entry does, through application control.
void perform(const DockMenuEntry& entry);

// "&" doubled, so a title shows as it is written.
QString escapedTitle(const QString& title);

// The entries as a menu whose actions perform them.
void fill(QMenu& menu, const QList<DockMenuEntry>& entries);

}  // namespace DockMenu

}  // namespace pellora
