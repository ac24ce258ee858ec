/*
 * Turns application locations into items in one pass, with a single set of identifiers that covers
 * both what is already present and what this batch has added.
 */
#include "store/ReadApps.h"

#include "platform/ApplicationReader.h"

#include <QFileInfo>
#include <QSet>

namespace pellora {

QList<AppItem> readApps(const platform::ApplicationReader& reader, const QList<QUrl>& urls,
                        const QList<AppItem>& present) {
    QSet<QString> seen;
    for (const AppItem& app : present) {
        seen.insert(app.bundleID);
    }
    QList<AppItem> items;
    for (const QUrl& url : urls) {
        const std::optional<platform::ApplicationInfo> info = reader.readApplication(url);
        if (!info) {
            continue;
        }
        // One identity, one item: rows, removal and reordering all find an item by its id.
        if (seen.contains(info->bundleIdentifier)) {
            continue;
        }
        seen.insert(info->bundleIdentifier);
        // A display name that exists but is not text still hides the name: toString then gives
        // nothing and the file name is used.
        const std::optional<platform::PropertyList>& taken =
            info->displayName ? info->displayName : info->name;
        std::optional<QString> name = taken ? taken->toString() : std::nullopt;
        if (!name) {
            // A directory URL such as /A/Foo.app/ has an empty file name until its slash is
            // stripped; then Foo.app gives Foo.
            name = QFileInfo(url.adjusted(QUrl::StripTrailingSlash).fileName()).completeBaseName();
        }
        items.append({*name, info->bundleIdentifier});
    }
    return items;
}

}  // namespace pellora
