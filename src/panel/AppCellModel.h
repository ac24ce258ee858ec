#pragma once

#include "store/AppGroup.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <vector>

// What an application tile decides and shows, apart from any widget.
namespace pellora::AppCellModel {

// What a drop on a tile does.
struct DropDecision {
    enum class Kind {
        reorder,    // move `bundleID` onto this tile's application
        taken,      // a payload that moves nothing (empty, or the tile's own): taken all the same
        openFiles,  // open `files` with the tile's application and close the panel
        refuse,
    };
    Kind kind = Kind::refuse;
    QString bundleID;
    QList<QUrl> files;

    bool taken() const { return kind != Kind::refuse; }
    bool operator==(const DropDecision&) const = default;
};

// `urlTexts` are the dropped URLs as written (ReorderPayload::droppedTexts). A payload counts
// only in an editable grid whose tile knows its group; other URLs of the same drop are then
// ignored. Files open only with an installed application.
DropDecision dropDecision(const QStringList& urlTexts, bool isEditable, bool hasGroup,
                          bool isInstalled, const QString& ownBundleID);

// One entry of a tile's context menu.
struct MenuEntry {
    enum class Action {
        separator,
        showAllWindows,
        hide,
        quit,
        forceQuit,
        open,
        revealInFiles,
        moveTo,  // a submenu of `targets`
        remove,
    };
    struct Target {
        QUuid groupID;
        QString title;  // "emoji name"

        bool operator==(const Target&) const = default;
    };
    Action action = Action::separator;
    QString title;
    bool destructive = false;
    QList<Target> targets;

    bool operator==(const MenuEntry&) const = default;
};

// The groups other than `groupID`, in stored order, as the "Move to" submenu lists them.
QList<MenuEntry::Target> moveTargets(const QList<AppGroup>& storeGroups, const QUuid& groupID);

// The context menu of a tile. `groupID` null means the tile offers no editing.
std::vector<MenuEntry> menuEntries(bool running, bool isEditable, const QUuid& groupID,
                                   const QString& groupName, bool isAgent,
                                   const QList<AppGroup>& storeGroups);

// How a tile is drawn from its flags.
struct Presentation {
    double iconOpacity = 1.0;
    double iconScale = 1.0;
    bool hoverBackground = false;
    bool runningMark = false;

    bool operator==(const Presentation&) const = default;
};
Presentation presentation(bool isHovered, bool isInstalled, bool isFileTargeted, bool running);

// Heights of a tile (and of the add tile): 14 + 48 + 8 + 5 + 6, and one line of title and one
// more spacing of 8 with titles.
inline constexpr int topPadding = 14;
inline constexpr int sidePadding = 6;
inline constexpr int iconSize = 48;
inline constexpr int spacing = 8;
inline constexpr int titleHeight = 14;
inline constexpr int markSize = 5;
inline constexpr int minimumWidth = 84;
constexpr int height(bool showsTitle) {
    return topPadding + iconSize + spacing + (showsTitle ? titleHeight + spacing : 0) + markSize +
           sidePadding;
}

}  // namespace pellora::AppCellModel
