/*
 * Turns group menus into flat lists of desktop actions. Both builders take their entries from
 * DockMenu::groupMenu() without icons, map the kind of each kept entry to an action name, and pack
 * that name with the group's id into command-line arguments.
 */
#include "shell/DockDesktopActions.h"

#include "shell/AdaptedTexts.h"
#include "shell/DockMenu.h"
#include "store/UuidText.h"

namespace pellora::DockDesktopActions {

namespace {

// Separators and groups have no action and give an empty name. The builders don't reach that case:
// both skip separators, and groupMenu() makes no group entries.
QString actionName(DockMenuEntry::Kind kind) {
    switch (kind) {
        case DockMenuEntry::Kind::application:
            return QStringLiteral("launch-app");
        case DockMenuEntry::Kind::openAll:
            return QStringLiteral("open-all");
        case DockMenuEntry::Kind::hideAll:
            return QStringLiteral("hide-all");
        case DockMenuEntry::Kind::quitAll:
            return QStringLiteral("quit-all");
        case DockMenuEntry::Kind::separator:
        case DockMenuEntry::Kind::group:
            break;
    }
    return {};
}

// Gives, for example, --dock-action open-all --group <id>; --app and its value follow only when
// app is not empty.
QStringList arguments(const QString& action, const AppGroup& group, const QString& app = {}) {
    QStringList list{QString::fromLatin1(option), action, QStringLiteral("--group"),
                     uuidString(group.id)};
    if (!app.isEmpty()) {
        list << QStringLiteral("--app") << app;
    }
    return list;
}

// Desktop action identifiers take letters, digits and "-" only.
QString identifierFor(const QString& action, const AppGroup& group) {
    // The same three actions recur for each group, so the id is what keeps their identifiers
    // apart.
    return action + QLatin1Char('-') + uuidString(group.id);
}

}  // namespace

QList<platform::ApplicationAction> forGroups(const QList<AppGroup>& groups) {
    QList<platform::ApplicationAction> actions;
    for (const AppGroup& group : groups) {
        const QString groupTitle = group.emoji + QLatin1Char(' ') + group.name;
        for (const DockMenuEntry& entry : DockMenu::groupMenu(group, DockMenu::Icons::none)) {
            if (entry.kind == DockMenuEntry::Kind::application ||
                entry.kind == DockMenuEntry::Kind::separator) {
                continue;
            }
            const QString action = actionName(entry.kind);
            // Both texts go in through a single arg() call, so a group name that contains "%2" is
            // not filled in itself.
            actions.append(
                {identifierFor(action, group),
                 adaptedTexts::dockGroupActionTitle.toString().arg(groupTitle, entry.title),
                 arguments(action, group)});
        }
    }
    return actions;
}

QList<platform::ApplicationAction> forAgent(const AppGroup& group) {
    QList<platform::ApplicationAction> actions;
    int index = 0;
    for (const DockMenuEntry& entry : DockMenu::groupMenu(group, DockMenu::Icons::none)) {
        if (entry.kind == DockMenuEntry::Kind::separator) {
            continue;
        }
        const QString action = actionName(entry.kind);
        if (entry.kind == DockMenuEntry::Kind::application) {
            // Numbered app-1, app-2 and so on by position, because a bundle identifier usually has
            // dots, which an action identifier can't take. The number changes when the group is
            // reordered; the arguments carry the real identifier.
            actions.append({QStringLiteral("app-%1").arg(++index), entry.title,
                            arguments(action, group, entry.bundleID)});
        } else {
            actions.append({action, entry.title, arguments(action, group)});
        }
    }
    // Added for an empty group too, and without --group, since it concerns the agent and not its
    // applications.
    actions.append({QStringLiteral("quit"),
                    adaptedTexts::dockQuitAgent.toString().arg(group.name),
                    {QString::fromLatin1(option), QStringLiteral("quit")}});
    return actions;
}

}  // namespace pellora::DockDesktopActions
