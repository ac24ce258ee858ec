/*
 * Keeps each defaults domain as an XML property list in one folder and caches the parsed
 * dictionary. Beside each list lies a .lock file that serialises writers and holds a counter of
 * writes. current() compares that counter and the file's stamp with the cached snapshot and reads
 * the file again when either differs, so load() notices writes by other processes. store() takes
 * the file lock, merges the changes into the current values, replaces the file and only then
 * raises the counter. Dictionaries are shared as const, so one handed out by load() is unaffected
 * by later stores; mutex_ guards the cache, not the files.
 */
#include "platform/linux/PropertyListDefaultsStorage.h"

#include "platform/AtomicFile.h"
#include "platform/DataFile.h"
#include "platform/FileLocations.h"
#include "platform/FileLock.h"
#include "platform/Log.h"
#include "platform/ServiceContext.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace pellora::platform {

namespace {

const Log& storageLog() {
    static const Log instance(QStringLiteral("com.ostrel.pellora"), QStringLiteral("defaults"));
    return instance;
}

// Reads errno, so it has to be called before anything else can overwrite it.
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// One shared dictionary stands for every domain without values, so a snapshot's pointer is never
// null.
std::shared_ptr<const PropertyList::Dictionary> emptyValues() {
    static const auto empty = std::make_shared<const PropertyList::Dictionary>();
    return empty;
}

std::uint64_t readGeneration(int fd) {
    std::uint64_t value = 0;
    // A missing lock file, or one still empty because nothing was stored yet, counts as 0.
    if (fd < 0 || ::pread(fd, &value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
        return 0;
    }
    return value;
}

void writeGeneration(int fd, std::uint64_t value) {
    if (::pwrite(fd, &value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
        // Only logged, because the file has already been replaced by then and its new stamp can
        // still tell readers of the change.
        storageLog().warning(
            QStringLiteral("Cannot count a defaults write: %1").arg(systemError()));
    }
}

// The same value with every data emptied: data is always writable, and a large one (the groups
// mirror) would make the check of what was read cost as much as writing it.
PropertyList withoutData(const PropertyList& value) {
    // Containers are rebuilt level by level, so a data nested in an array within a dictionary is
    // emptied too, while keys and the order of array entries stay.
    if (const PropertyList::Dictionary* dictionary = value.toDictionary()) {
        PropertyList::Dictionary copy;
        for (const auto& [key, entry] : *dictionary) {
            copy.emplace(key, withoutData(entry));
        }
        return copy;
    }
    if (const PropertyList::Array* array = value.toArray()) {
        PropertyList::Array copy;
        copy.reserve(array->size());
        for (const PropertyList& entry : *array) {
            copy.push_back(withoutData(entry));
        }
        return copy;
    }
    return value.kind() == PropertyList::Kind::Data ? PropertyList(QByteArray()) : value;
}

}  // namespace

PropertyListDefaultsStorage::PropertyListDefaultsStorage(QString folder)
    : folder_(std::move(folder)) {}

// Device and inode show a file replaced by rename, size and mtime an edit in place, and ctime also
// an edit after which the mtime was set back. Times are joined into nanoseconds: 5 s and 20 ns
// become 5000000020.
PropertyListDefaultsStorage::Stamp PropertyListDefaultsStorage::stampOf(const struct stat& info) {
    return Stamp{info.st_dev, info.st_ino, info.st_size,
                 info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
                 info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec};
}

// The domain enters the path as it stands, so open(), load() and store() first test it with
// isUsableDomainName().
QString PropertyListDefaultsStorage::filePath(const QString& domain) const {
    return folder_ + QLatin1Char('/') + domain + QStringLiteral(".plist");
}

void PropertyListDefaultsStorage::removeAbandonedFilesOnce() {
    // Runs once per storage object; a second thread arriving meanwhile waits until the removal is
    // done.
    std::call_once(cleaned_, [this] {
        if (const int removed = AtomicFile::removeAbandonedTemporaryFiles(folder_)) {
            storageLog().info(QStringLiteral("Removed %1 temporary files that writers killed "
                                             "meanwhile left in %2")
                                  .arg(removed)
                                  .arg(folder_));
        }
    });
}

bool PropertyListDefaultsStorage::makeFolder() {
    const QByteArray path = QFile::encodeName(folder_);
    struct stat info;
    if (::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
        removeAbandonedFilesOnce();
        return true;
    }
    // Each missing folder on the way is made private to the user.
    QByteArray prefix = path.startsWith('/') ? QByteArray() : QByteArray(".");
    // "/a//b" splits into "", "a", "" and "b"; the empty parts are skipped and the prefix grows
    // from "/a" to "/a/b". A relative "a/b" grows from "./a" to "./a/b".
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty()) {
            continue;
        }
        prefix += '/' + part;
        // EEXIST is accepted for parents that are already there and for another process making the
        // same folder. It is also what mkdir() reports for a plain file of that name, hence the
        // S_ISDIR test after the loop.
        if (::mkdir(prefix.constData(), 0700) != 0 && errno != EEXIST) {
            storageLog().warning(QStringLiteral("Cannot make the folder %1: %2")
                                     .arg(QFile::decodeName(prefix), systemError()));
            return false;
        }
    }
    if (::stat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        storageLog().warning(QStringLiteral("Cannot make the folder %1").arg(folder_));
        return false;
    }
    return true;
}

// Checks only that the domain can be used: no defaults are read, and the lock object is gone on
// return.
bool PropertyListDefaultsStorage::open(const QString& domain) {
    if (!UserDefaultsCenter::isUsableDomainName(domain) || !makeFolder()) {
        return false;
    }
    // Writes need the lock file; making it proves the folder takes new files.
    FileLock lock(filePath(domain) + QStringLiteral(".lock"));
    if (!lock.isOpen()) {
        storageLog().warning(
            QStringLiteral("Cannot open the defaults domain %1: %2").arg(domain, systemError()));
        return false;
    }
    return true;
}

// Reads the counter without taking the lock and without creating the file. O_NOFOLLOW refuses a
// symbolic link in its place, and O_NONBLOCK keeps the open from hanging on a FIFO.
std::uint64_t PropertyListDefaultsStorage::generation(const QString& domain) const {
    const int fd = ::open(QFile::encodeName(filePath(domain) + QStringLiteral(".lock")).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    const std::uint64_t value = readGeneration(fd);
    if (fd >= 0) {
        ::close(fd);
    }
    return value;
}

// Values read as empty in three cases that store() tells apart. A missing file is simply written,
// an unavailable one (`available` false) makes store() refuse, and a damaged one (`readable`
// false) is moved aside first.
PropertyListDefaultsStorage::Snapshot PropertyListDefaultsStorage::readFile(
    const QString& domain, const QString& path, std::uint64_t generation, bool warnIfUnavailable) {
    Snapshot snapshot{generation, std::nullopt, emptyValues(), true, true};
    const DataFile::Contents contents = DataFile::read(path);
    // The stamp of the very file that is read, which a writer may have replaced meanwhile.
    if (contents.info) {
        snapshot.stamp = stampOf(*contents.info);
    }
    if (contents.status == DataFile::Status::Missing) {
        return snapshot;
    }
    if (contents.status == DataFile::Status::Unavailable) {
        snapshot.available = false;
        if (warnIfUnavailable) {
            storageLog().warning(QStringLiteral("The defaults of %1 cannot be read now (%2); they "
                                                "read as empty and are not written meanwhile")
                                     .arg(domain, contents.error));
        }
        return snapshot;
    }
    QString error = contents.error;
    std::optional<PropertyList> parsed;
    // Any other status that gets this far leaves `parsed` empty and ends in the unreadable case
    // below, with the reader's own error.
    if (contents.status == DataFile::Status::Read) {
        parsed = PropertyList::parse(contents.bytes, &error);
    }
    if (parsed && !parsed->isDictionary()) {
        error = QStringLiteral("not a dictionary");
    } else if (parsed && !withoutData(*parsed).toXml(&error)) {
        // Every later write of the domain would fail on a value nobody is setting.
        error = QStringLiteral("it holds a value that cannot be written back: %1").arg(error);
    } else if (parsed) {
        snapshot.values =
            std::make_shared<const PropertyList::Dictionary>(std::move(*parsed->dictionary()));
        return snapshot;
    }
    snapshot.readable = false;
    storageLog().warning(QStringLiteral("The defaults of %1 cannot be read (%2); they read as "
                                        "empty until the file is replaced")
                             .arg(domain, error));
    return snapshot;
}

PropertyListDefaultsStorage::Snapshot PropertyListDefaultsStorage::current(const QString& domain) {
    const QString path = filePath(domain);
    // Read before the file: a writer bumps it only after replacing the file.
    const std::uint64_t count = generation(domain);
    // If a writer replaces the file from here on, the new content is cached with the old count,
    // and the next call merely reads once more. With the count taken last, old content could be
    // cached under the new count.
    struct stat info;
    std::optional<Stamp> stamp;
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        stamp = stampOf(info);
    }
    bool wasAvailable = true;
    {
        std::shared_lock lock(mutex_);
        if (const auto found = cache_.find(domain); found != cache_.end()) {
            // Both marks are needed: the stamp shows edits by programs that do not raise the
            // counter, and the counter shows a replacement whose stamp happens to be equal. An
            // unavailable file is never served from the cache, so each call tries it again.
            if (found->second.available && found->second.stamp == stamp &&
                found->second.generation == count) {
                return found->second;
            }
            // Lets readFile() warn at the first failure only, not at every retry while the file
            // stays unavailable.
            wasAvailable = found->second.available;
        }
    }
    // Read without holding mutex_, so a slow file does not block other domains. Two threads may
    // read the same file at once; the later one fills the cache, and an outdated result fails the
    // comparison at the next call.
    Snapshot snapshot = readFile(domain, path, count, wasAvailable);
    std::unique_lock lock(mutex_);
    cache_[domain] = snapshot;
    return snapshot;
}

// Never returns null: an unusable name, a missing file and an unreadable one all give the empty
// dictionary.
std::shared_ptr<const PropertyList::Dictionary> PropertyListDefaultsStorage::load(
    const QString& domain) {
    if (!UserDefaultsCenter::isUsableDomainName(domain)) {
        return emptyValues();
    }
    removeAbandonedFilesOnce();
    return current(domain).values;
}

bool PropertyListDefaultsStorage::accepts(const PropertyList& value, QString* error) const {
    switch (value.kind()) {
        // Nothing of these kinds is refused; the check would cost a copy of the whole value.
        case PropertyList::Kind::Data:
        case PropertyList::Kind::Integer:
        case PropertyList::Kind::Boolean:
            return true;
        default:
            // Tries the same conversion that store() uses, so a caller can turn down a value that
            // would make the write of the whole domain fail.
            return value.toXml(error).has_value();
    }
}

bool PropertyListDefaultsStorage::store(const QString& domain, const Changes& changes) {
    if (!UserDefaultsCenter::isUsableDomainName(domain) || !makeFolder()) {
        return false;
    }
    const QString path = filePath(domain);
    FileLock lock(path + QStringLiteral(".lock"));
    if (!lock.isOpen() || !lock.lockExclusively()) {
        storageLog().warning(QStringLiteral("Cannot lock %1: %2").arg(path, systemError()));
        return false;
    }
    // Under the lock no other writer can replace the file, so this is the version to change.
    const Snapshot before = current(domain);
    // Going on would replace values that could not be read with nothing but the changes.
    if (!before.available) {
        storageLog().warning(
            QStringLiteral("Cannot store the defaults of %1: its file cannot be read now")
                .arg(domain));
        return false;
    }
    if (before.stamp && !before.readable) {
        QString aside;
        QString error;
        // Device and inode name the very file that was found unreadable. Gone means it has
        // vanished meanwhile, which leaves the way free for a new one.
        const DataFile::SetAside moved = DataFile::moveAside(
            path, DataFile::Identity{before.stamp->device, before.stamp->inode}, &aside, &error);
        if (moved == DataFile::SetAside::Moved) {
            storageLog().warning(
                QStringLiteral("Moved the unreadable %1 aside to %2").arg(path, aside));
        } else if (moved != DataFile::SetAside::Gone) {
            storageLog().warning(
                QStringLiteral("Cannot move the unreadable %1 aside (%2); leaving it in place")
                    .arg(path, error));
            return false;
        }
    }
    // Works on a copy, since the cache and earlier callers of load() may share the original.
    PropertyList::Dictionary values = *before.values;
    // After an unreadable file a new one is written even when the changes alone would alter
    // nothing.
    bool changed = !before.readable;
    for (const auto& [key, value] : changes) {
        // A change without a value removes its key. From {a: 1, b: 2}, setting a to 1 and removing
        // b and c counts as changed only because of b.
        if (value) {
            const auto found = values.find(key);
            if (found == values.end() || found->second != *value) {
                values[key] = *value;
                changed = true;
            }
        } else if (values.erase(key) != 0) {
            changed = true;
        }
    }
    // Skipping the write leaves stamp and counter alone, so other processes need not read the file
    // again.
    if (!changed) {
        return true;
    }
    auto written = std::make_shared<const PropertyList::Dictionary>(std::move(values));
    QString error;
    const std::optional<QByteArray> xml = PropertyList(*written).toXml(&error);
    if (!xml || !AtomicFile::write(path, *xml, 0600, &error)) {
        storageLog().warning(
            QStringLiteral("Cannot store the defaults of %1: %2").arg(domain, error));
        return false;
    }
    // The exclusive lock keeps two writers from both raising 7 to 8. Raising the counter before
    // the replacement would let a reader cache the old content under the new count.
    const std::uint64_t count = readGeneration(lock.descriptor()) + 1;
    writeGeneration(lock.descriptor(), count);
    Snapshot after{count, std::nullopt, written, true, true};
    struct stat info;
    // Still under the file lock, so the stamp is that of the file just written. If stat() fails,
    // the stamp stays empty and will not match once the file can be examined again.
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        after.stamp = stampOf(info);
    }
    // mutex_ is taken after the file lock, as in the call to current() above, and is released
    // before it because it is declared later.
    std::unique_lock cacheLock(mutex_);
    cache_[domain] = std::move(after);
    return true;
}

// Only the path is set here; the folder is made by the first open() or store() that needs it.
std::unique_ptr<DefaultsStorage> DefaultsStorage::create(ServiceContext& context) {
    return std::make_unique<PropertyListDefaultsStorage>(
        context.get<FileLocations>().configurationDirectory() +
        QStringLiteral("/Pellora/Preferences"));
}

}  // namespace pellora::platform
