/*
 * Holds the decisions behind an application tile as plain functions: what a drop does, which
 * entries the context menu has and how the tile looks. They work only on their arguments and
 * return values, so the caller carries out the result and must ask again when a flag or the groups
 * change.
 */
#include "panel/AppCellModel.h"

#include "panel/ReorderPayload.h"
#include "shell/AdaptedTexts.h"

namespace pellora::AppCellModel {

DropDecision dropDecision(const QStringList& urlTexts, bool isEditable, bool hasGroup,
                          bool isInstalled, const QString& ownBundleID) {
    // A reorder payload is tried before files and returns at once when found; otherwise the same
    // texts are looked at as files.
    if (isEditable && hasGroup) {
        if (const std::optional<QString> moved = ReorderPayload::read(urlTexts)) {
            if (moved->isEmpty() || *moved == ownBundleID) {
                return {DropDecision::Kind::taken, {}, {}};
            }
            return {DropDecision::Kind::reorder, *moved, {}};
        }
    }
    QList<QUrl> files;
    for (const QString& entry : urlTexts) {
        const QUrl url(entry);
        // Only local file URLs are kept: a drop of one web address and two files opens the two
        // files.
        if (url.isValid() && url.isLocalFile()) {
            files.append(url);
        }
    }
    if (isInstalled && !files.isEmpty()) {
        return {DropDecision::Kind::openFiles, {}, files};
    }
    // A default decision has the kind refuse.
    return {};
}

QList<MenuEntry::Target> moveTargets(const QList<AppGroup>& storeGroups, const QUuid& groupID) {
    QList<MenuEntry::Target> targets;
    for (const AppGroup& group : storeGroups) {
        if (group.id != groupID) {
            targets.append({group.id, group.emoji + QLatin1Char(' ') + group.name});
        }
    }
    return targets;
}

std::vector<MenuEntry> menuEntries(bool running, bool isEditable, const QUuid& groupID,
                                   const QString& groupName, bool isAgent,
                                   const QList<AppGroup>& storeGroups) {
    using Action = MenuEntry::Action;
    // A default entry has the action separator, so this one value serves for every dividing line.
    const MenuEntry separator;
    auto item = [](Action action, QString title, bool destructive = false) {
        MenuEntry entry;
        entry.action = action;
        entry.title = std::move(title);
        entry.destructive = destructive;
        return entry;
    };
    std::vector<MenuEntry> entries;
    if (running) {
        entries.push_back(item(Action::showAllWindows, QStringLiteral("Show All Windows")));
        entries.push_back(item(Action::hide, QStringLiteral("Hide")));
        entries.push_back(separator);
        entries.push_back(item(Action::quit, QStringLiteral("Quit")));
        entries.push_back(item(Action::forceQuit, QStringLiteral("Force Quit")));
        entries.push_back(separator);
    } else {
        entries.push_back(item(Action::open, QStringLiteral("Open")));
        entries.push_back(separator);
    }
    entries.push_back(item(Action::revealInFiles, adaptedTexts::showInFiles.toString()));
    if (isEditable && !groupID.isNull()) {
        // The removal entry always follows, so this separator never ends the menu, even when no
        // move entry is added.
        entries.push_back(separator);
        if (!isAgent) {
            QList<MenuEntry::Target> targets = moveTargets(storeGroups, groupID);
            // With no other group in the store the submenu would be empty, so the entry is left
            // out.
            if (!targets.isEmpty()) {
                MenuEntry moveTo = item(Action::moveTo, QStringLiteral("Move to"));
                moveTo.targets = std::move(targets);
                entries.push_back(std::move(moveTo));
            }
        }
        entries.push_back(item(Action::remove, QStringLiteral("Remove from ") + groupName, true));
    }
    return entries;
}

Presentation presentation(bool isHovered, bool isInstalled, bool isFileTargeted, bool running) {
    Presentation p;
    p.iconOpacity = isInstalled ? 1.0 : 0.35;
    // A file held over the tile enlarges it even when the application is not installed; hovering
    // does so only for an installed one.
    p.iconScale = ((isHovered && isInstalled) || isFileTargeted) ? 1.06 : 1.0;
    p.hoverBackground = isHovered && isInstalled;
    p.runningMark = running && isInstalled;
    return p;
}

}  // namespace pellora::AppCellModel
