#pragma once

#include "store/AppGroup.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <Qt>

#include <cstdint>

// What a group's grid and its toolbar decide, apart from any widget.
namespace pellora::AppGridModel {

inline constexpr int padding = 16;
inline constexpr int columnMinimum = 84;
inline constexpr int columnSpacing = 8;
inline constexpr int rowSpacing = 18;
inline constexpr int toolbarHeight = 46;

// The columns for a group's `columns` option: that many when above 0, else as many at least 84
// wide and 8 apart as `width` holds inside its padding, at least one.
int columnCount(std::int64_t columns, int width);

// The close-all button's three faces. Command is Ctrl here, Option is Alt.
struct CloseAllMode {
    enum class Operation { hideAll, quitAll, forceQuitAll };
    QString title;
    QString symbol;
    Operation operation;

    bool operator==(const CloseAllMode&) const = default;
};
CloseAllMode closeAllMode(bool command, bool option);
// From the keys held: Ctrl alone force-quits, Alt alone quits, neither or both hide.
CloseAllMode closeAllMode(Qt::KeyboardModifiers modifiers);
// Runs the operation on the applications.
void run(CloseAllMode::Operation operation, const QList<AppItem>& apps);

bool showsToolbar(const AppGroup& group);
bool showsStandalone(const AppGroup& group, bool isAgent);

// What the chooser's answer does: nothing when cancelled; otherwise the store adds what it can
// of `urls` to the group chosen for at the click (gone by now: nothing), and the icons of every
// readable application among them are fetched, whatever was added.
void addChosenApps(bool accepted, const QList<QUrl>& urls, const QUuid& groupID);
// The identifiers of the readable applications among `urls`, in order.
QStringList readableBundleIDs(const QList<QUrl>& urls);

}  // namespace pellora::AppGridModel
