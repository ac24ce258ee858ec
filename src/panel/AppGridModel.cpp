/*
 * Holds the rules of the application grid: its column count, the bulk action chosen by the
 * modifier keys, which controls show, and the adding of chosen applications. The choice of a bulk
 * action is separate from running it, so a label can follow the keys before anything is done.
 */
#include "panel/AppGridModel.h"

#include "platform/ApplicationReader.h"
#include "shell/AppLauncher.h"
#include "shell/IconProvider.h"
#include "store/ConfigManager.h"

#include <algorithm>

namespace pellora::AppGridModel {

int columnCount(std::int64_t columns, int width) {
    if (columns > 0) {
        // The limit is applied in 64 bits before narrowing, so a huge stored value cannot overflow
        // int: 5000 gives 1000.
        return static_cast<int>(std::min<std::int64_t>(columns, 1000));
    }
    // n columns have n - 1 gaps between them; adding one gap to the free width lets each column
    // count as its minimum plus a gap.
    const int fitting = (width - 2 * padding + columnSpacing) / (columnMinimum + columnSpacing);
    // A width too small for one column would give zero or less, so one is the floor.
    return std::max(1, fitting);
}

CloseAllMode closeAllMode(bool command, bool option) {
    if (command && !option) {
        return {QStringLiteral("Force Quit All"), QStringLiteral("exclamationmark.octagon"),
                CloseAllMode::Operation::forceQuitAll};
    }
    if (option && !command) {
        return {QStringLiteral("Quit All"), QStringLiteral("xmark"),
                CloseAllMode::Operation::quitAll};
    }
    // Reached with neither key or with both, so the mildest action is the answer to an ambiguous
    // press.
    return {QStringLiteral("Hide All"), QStringLiteral("eye.slash"),
            CloseAllMode::Operation::hideAll};
}

CloseAllMode closeAllMode(Qt::KeyboardModifiers modifiers) {
    return closeAllMode(modifiers.testFlag(Qt::ControlModifier),
                        modifiers.testFlag(Qt::AltModifier));
}

void run(CloseAllMode::Operation operation, const QList<AppItem>& apps) {
    switch (operation) {
        case CloseAllMode::Operation::hideAll:
            AppLauncher::hideAll(apps);
            break;
        case CloseAllMode::Operation::quitAll:
            AppLauncher::quitAll(apps);
            break;
        case CloseAllMode::Operation::forceQuitAll:
            AppLauncher::forceQuitAll(apps);
            break;
    }
}

bool showsToolbar(const AppGroup& group) {
    return !group.apps.isEmpty();
}

bool showsStandalone(const AppGroup& group, bool isAgent) {
    return !isAgent && group.id != AppGroup::mostUsedID;
}

QStringList readableBundleIDs(const QList<QUrl>& urls) {
    const platform::ApplicationReader& reader = platform::ApplicationReader::shared();
    QStringList bundleIDs;
    for (const QUrl& url : urls) {
        // Unreadable applications are skipped, so the result can be shorter than the URLs and must
        // not be matched to them by index.
        if (const std::optional<platform::ApplicationInfo> info = reader.readApplication(url)) {
            bundleIDs.append(info->bundleIdentifier);
        }
    }
    return bundleIDs;
}

void addChosenApps(bool accepted, const QList<QUrl>& urls, const QUuid& groupID) {
    if (!accepted) {
        return;
    }
    // The store gets every chosen URL, while icons are fetched only for those that can be read.
    ConfigManager::shared().addApps(urls, groupID);
    IconProvider::shared().prefetch(readableBundleIDs(urls));
}

}  // namespace pellora::AppGridModel
