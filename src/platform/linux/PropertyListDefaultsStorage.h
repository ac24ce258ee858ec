#pragma once

#include "platform/UserDefaults.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include <sys/stat.h>
#include <sys/types.h>

namespace pellora::platform {

// Each domain is one XML property list, `<folder>/<domain>.plist` (folder 0700, file 0600).
// A write holds an exclusive lock on `<domain>.plist.lock` while it reads the file afresh, changes
// one key and replaces the file atomically, so processes writing other keys keep theirs. Reads
// keep the parsed file and parse again only when the file on disk has changed: its stamp
// (inode, size, times) differs, or the write count every writer bumps in the lock file after
// replacing the file does (a stamp alone can repeat when an inode is reused within one clock tick).
// A file that cannot be read, is no regular file of at most 64 MiB, or holds a value that could
// not be written back (text XML cannot carry, in a binary file), reads as empty and is moved
// aside, to `<domain>.plist.unreadable-<UTC time>`, before a write replaces it. One that cannot be
// read just now (no permission, out of descriptors, an I/O error) also reads as empty, but no write
// replaces it: the write fails, to be tried again. The first use of
// the folder removes temporary files that writers killed meanwhile left behind. Safe to use from
// any thread.
class PropertyListDefaultsStorage : public DefaultsStorage {
public:
    explicit PropertyListDefaultsStorage(QString folder);

    bool open(const QString& domain) override;
    std::shared_ptr<const PropertyList::Dictionary> load(const QString& domain) override;
    using DefaultsStorage::store;
    bool store(const QString& domain, const Changes& changes) override;
    bool accepts(const PropertyList& value, QString* error = nullptr) const override;

    const QString& folder() const { return folder_; }
    QString filePath(const QString& domain) const;

private:
    // What identifies one version of a file.
    struct Stamp {
        dev_t device;
        ino_t inode;
        off_t size;
        std::int64_t modified;  // nanoseconds
        std::int64_t changed;   // nanoseconds
        bool operator==(const Stamp&) const = default;
    };
    struct Snapshot {
        std::uint64_t generation = 0;  // the lock file's write count when this was read
        std::optional<Stamp> stamp;    // nothing when there is no file
        std::shared_ptr<const PropertyList::Dictionary> values;
        bool readable = true;  // false when a file is there but could not be read as a dictionary
        // False when the file could not be read just now: it is read again at the next use and
        // never written over meanwhile.
        bool available = true;
    };

    static Stamp stampOf(const struct stat& info);
    // The current file's values, from the cache when the file has not changed since.
    Snapshot current(const QString& domain);
    Snapshot readFile(const QString& domain, const QString& path, std::uint64_t generation,
                      bool warnIfUnavailable);
    std::uint64_t generation(const QString& domain) const;
    bool makeFolder();
    // At the first use of the folder.
    void removeAbandonedFilesOnce();

    const QString folder_;
    std::shared_mutex mutex_;
    std::map<QString, Snapshot> cache_;
    std::once_flag cleaned_;
};

}  // namespace pellora::platform
