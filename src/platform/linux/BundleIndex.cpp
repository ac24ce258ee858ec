/*
 * Walks the Applications folder breadth first to map identifiers to bundle folders, and answers
 * lookups from that map. Each lookup rebuilds the map if it is marked stale, then reads it under a
 * shared lock. Identifiers come through a second cache that outlives rebuilds, so a rescan parses
 * only new or changed plists. The build takes that cache's mutex while holding the index lock, so
 * code holding the cache's mutex must not ask for the index lock.
 */
#include "platform/linux/BundleIndex.h"

#include "platform/Bundle.h"
#include "platform/FileLocations.h"

#include <QDir>
#include <QFileInfo>

#include <deque>

namespace pellora::platform {

BundleIndex::BundleIndex(const FileLocations& locations) : locations_(locations) {}

std::optional<QString> BundleIndex::identifierForBundle(const QString& bundlePath) const {
    const QString folder = QDir::cleanPath(bundlePath);
    const QFileInfo plist(folder + QStringLiteral("/Contents/Info.plist"));
    if (!plist.isFile()) {
        return std::nullopt;
    }
    // Taken before parsing: if the plist is rewritten meanwhile, the stored time and size no
    // longer match and the next call reads it again.
    const QDateTime modified = plist.lastModified();
    const qint64 size = plist.size();
    {
        std::lock_guard lock(identitiesMutex_);
        const auto it = identities_.constFind(folder);
        if (it != identities_.constEnd() && it->modified == modified && it->size == size) {
            return it->identifier;
        }
    }
    // Parsed outside the lock, so two threads may read the same plist. A missing identifier is
    // cached too.
    std::optional<QString> identifier;
    if (std::optional<Bundle> bundle = Bundle::open(folder)) {
        identifier = bundle->bundleIdentifier();
    }
    std::lock_guard lock(identitiesMutex_);
    identities_.insert(folder, Identity{modified, size, identifier});
    return identifier;
}

std::optional<QString> BundleIndex::identifierForExecutable(const QString& executablePath) const {
    QDir dir = QFileInfo(executablePath).dir();
    // For /A/X.app/Contents/MacOS/x this starts at MacOS and climbs to /A/X.app.
    if (dir.dirName() != QLatin1String("MacOS") || !dir.cdUp() ||
        dir.dirName() != QLatin1String("Contents") || !dir.cdUp() ||
        !dir.dirName().endsWith(QLatin1String(".app"))) {
        return std::nullopt;
    }
    return identifierForBundle(dir.path());
}

void BundleIndex::ensureBuilt() const {
    if (!stale_.load()) {
        return;
    }
    std::unique_lock lock(mutex_);
    // Threads that waited behind a build return here. Clearing the flag before the scan means an
    // invalidate() during it still causes another build.
    if (!stale_.exchange(false)) {
        return;
    }
    bundles_.clear();
    folders_.clear();
    const QString root = QDir::cleanPath(locations_.applicationsDirectory());
    if (!QFileInfo(root).isDir()) {
        // Watch the nearest folder that exists, so that creating the folder is noticed.
        QString parent = root;
        while (!QFileInfo(parent).isDir() && parent != QDir::rootPath()) {
            parent = QFileInfo(parent).path();
        }
        folders_.append(parent);
        return;
    }
    std::deque<QString> pending{root};
    while (!pending.empty()) {
        const QString folder = pending.front();
        pending.pop_front();
        folders_.append(folder);
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& entry : entries) {
            const QString path = entry.absoluteFilePath();
            if (entry.fileName().endsWith(QLatin1String(".app"))) {
                // The first bundle found is kept, so one in the top folder beats one deeper down
                // with the same identifier.
                if (std::optional<QString> id = identifierForBundle(path);
                    id && !bundles_.contains(*id)) {
                    bundles_.insert(*id, path);
                }
            } else if (!entry.isSymLink()) {
                // Leaving out linked folders keeps the walk from looping; a link ending in .app
                // was already handled as a bundle.
                pending.push_back(path);
            }
        }
    }
}

QHash<QString, QString> BundleIndex::bundleFolders() const {
    ensureBuilt();
    std::shared_lock lock(mutex_);
    return bundles_;
}

std::optional<QString> BundleIndex::find(const QString& identifier) const {
    ensureBuilt();
    std::shared_lock lock(mutex_);
    const auto it = bundles_.constFind(identifier);
    if (it == bundles_.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

QStringList BundleIndex::searchedFolders() const {
    ensureBuilt();
    std::shared_lock lock(mutex_);
    return folders_;
}

}  // namespace pellora::platform
