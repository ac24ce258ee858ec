#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <optional>
#include <shared_mutex>

namespace pellora::platform {

class FileLocations;

// The bundle folders `Name.app` in the user's Applications folder and its subfolders, by the
// identifier in their Info.plist. Folders are not followed through symbolic links and a bundle's
// own folder is not searched further. Built on first use and again after invalidate().
// Lookups from any thread.
class BundleIndex {
public:
    explicit BundleIndex(const FileLocations& locations);

    // The bundle folder of an identifier; the first in name order where several carry it.
    std::optional<QString> find(const QString& identifier) const;
    // Every bundle folder by its identifier.
    QHash<QString, QString> bundleFolders() const;
    // The identifier in a bundle's Info.plist, read again only when the file changed.
    std::optional<QString> identifierForBundle(const QString& bundlePath) const;
    // The identifier of the bundle an executable `X.app/Contents/MacOS/<name>` belongs to.
    std::optional<QString> identifierForExecutable(const QString& executablePath) const;
    // The folders the last build searched, the Applications folder (or the nearest existing
    // folder above it) first.
    QStringList searchedFolders() const;

    void invalidate() { stale_ = true; }

private:
    struct Identity {
        QDateTime modified;
        qint64 size = -1;
        std::optional<QString> identifier;
    };

    void ensureBuilt() const;

    const FileLocations& locations_;
    mutable std::shared_mutex mutex_;
    mutable std::atomic<bool> stale_{true};
    mutable QHash<QString, QString> bundles_;  // identifier -> folder
    mutable QStringList folders_;
    mutable std::mutex identitiesMutex_;
    mutable QHash<QString, Identity> identities_;  // folder -> Info.plist identity
};

}  // namespace pellora::platform
