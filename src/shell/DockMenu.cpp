/*
 * Builds the Dock menu as plain entry values, then renders and performs them. menu() assembles
 * groupMenu() results for one group or several; fill() walks such entries into a QMenu, recursing
 * into submenus, and connects the actions to perform(), which passes the work to AppLauncher.
 * Entries hold copies of the group's data, so a menu already built doesn't follow later changes to
 * the group.
 */
#include "shell/DockMenu.h"

#include "shell/AppLauncher.h"
#include "shell/IconProvider.h"

#include <QAction>
#include <QMenu>
#include <QPixmap>

#include <cmath>

namespace pellora::DockMenu {

namespace {

// The entry takes its own copy of the applications, so perform() can act on it without the group.
DockMenuEntry groupEntry(DockMenuEntry::Kind kind, const char* title, const AppGroup& group) {
    DockMenuEntry entry;
    entry.kind = kind;
    entry.title = QString::fromLatin1(title);
    entry.items = group.apps;
    return entry;
}

}  // namespace

QList<DockMenuEntry> groupMenu(const AppGroup& group, Icons icons) {
    QList<DockMenuEntry> entries;
    for (const AppItem& app : group.apps) {
        DockMenuEntry entry;
        entry.kind = DockMenuEntry::Kind::application;
        entry.title = app.name;
        entry.bundleID = app.bundleID;
        if (icons == Icons::loaded) {
            entry.icon = menuIcon(app.bundleID);
        }
        entries.append(entry);
    }
    if (!group.apps.isEmpty()) {
        // A default entry is the separator, as that is the initial value of kind.
        entries.append(DockMenuEntry{});
        entries.append(groupEntry(DockMenuEntry::Kind::openAll, "Open All", group));
        entries.append(groupEntry(DockMenuEntry::Kind::hideAll, "Hide All", group));
        entries.append(groupEntry(DockMenuEntry::Kind::quitAll, "Quit All", group));
    }
    return entries;
}

std::optional<QList<DockMenuEntry>> menu(const std::optional<AppGroup>& agentGroup,
                                         const QList<AppGroup>& groups) {
    // An agent's group decides the result even when it has no applications: that gives an empty
    // list, while the main program without groups gives nullopt.
    if (agentGroup) {
        return groupMenu(*agentGroup);
    }
    if (groups.isEmpty()) {
        return std::nullopt;
    }
    QList<DockMenuEntry> entries;
    for (const AppGroup& group : groups) {
        DockMenuEntry entry;
        entry.kind = DockMenuEntry::Kind::group;
        entry.title = group.emoji + QLatin1Char(' ') + group.name;
        entry.submenu = groupMenu(group);
        entries.append(entry);
    }
    return entries;
}

QImage menuIcon(const QString& bundleID) {
    IconProvider& icons = IconProvider::shared();
    std::optional<QImage> found = icons.cachedIcon(bundleID);
    // icon() loads and stores what the cache lacks.
    const QImage cached = found ? *found : icons.icon(bundleID);
    // A ratio of zero or less would make the target size useless, so it counts as 1.
    const qreal ratio = cached.devicePixelRatio() > 0 ? cached.devicePixelRatio() : 1.0;
    // At ratio 2 the icon is 18 × 2 = 36 pixels, at 1.5 it is 27. The size is a bounding square: a
    // 512 × 256 image at ratio 2 becomes 36 × 18.
    const int pixels = static_cast<int>(std::lround(iconPoints * ratio));
    QImage small = cached.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The ratio on the copy makes its 36 pixels count as 18 points when drawn.
    small.setDevicePixelRatio(ratio);
    return small;
}

void perform(const DockMenuEntry& entry) {
    switch (entry.kind) {
        case DockMenuEntry::Kind::application:
            AppLauncher::launchOrActivate(entry.bundleID);
            break;
        case DockMenuEntry::Kind::openAll:
            AppLauncher::openAll(entry.items);
            break;
        case DockMenuEntry::Kind::hideAll:
            AppLauncher::hideAll(entry.items);
            break;
        case DockMenuEntry::Kind::quitAll:
            AppLauncher::quitAll(entry.items);
            break;
        case DockMenuEntry::Kind::separator:
        case DockMenuEntry::Kind::group:
            break;
    }
}

QString escapedTitle(const QString& title) {
    QString escaped = title;
    // Qt reads a single "&" in an action's text as the mark of a shortcut letter, so "R&D" has to
    // be passed as "R&&D".
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

void fill(QMenu& menu, const QList<DockMenuEntry>& entries) {
    for (const DockMenuEntry& entry : entries) {
        switch (entry.kind) {
            case DockMenuEntry::Kind::separator:
                menu.addSeparator();
                break;
            case DockMenuEntry::Kind::group: {
                QMenu* submenu = menu.addMenu(escapedTitle(entry.title));
                fill(*submenu, entry.submenu);
                break;
            }
            // Applications and the three group-wide kinds all become plain clickable actions.
            default: {
                QAction* action = menu.addAction(escapedTitle(entry.title));
                if (!entry.icon.isNull()) {
                    action->setIcon(QPixmap::fromImage(entry.icon));
                }
                // The entry is captured by value because the list may no longer exist when the
                // action is chosen. With the menu as context, the connection ends when the menu is
                // destroyed.
                QObject::connect(action, &QAction::triggered, &menu, [entry] { perform(entry); });
                break;
            }
        }
    }
}

}  // namespace pellora::DockMenu
