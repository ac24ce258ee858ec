#include "platform/linux/PropertyListDefaultsStorage.h"

#include "platform/AtomicFile.h"
#include "platform/FileLocations.h"
#include "platform/Log.h"
#include "platform/ServiceContext.h"

#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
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

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

std::shared_ptr<const PropertyList::Dictionary> emptyValues() {
    static const auto empty = std::make_shared<const PropertyList::Dictionary>();
    return empty;
}

// Closes the lock file, and with it the lock, however the write ends.
class LockFile {
public:
    explicit LockFile(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                     0600)) {}
    ~LockFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }
    bool lockExclusively() {
        int result;
        do {
            result = ::flock(fd_, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        return result == 0;
    }

private:
    int fd_;
};

std::uint64_t readGeneration(int fd) {
    std::uint64_t value = 0;
    if (fd < 0 || ::pread(fd, &value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
        return 0;
    }
    return value;
}

void writeGeneration(int fd, std::uint64_t value) {
    if (::pwrite(fd, &value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
        storageLog().warning(
            QStringLiteral("Cannot count a defaults write: %1").arg(systemError()));
    }
}

}  // namespace

PropertyListDefaultsStorage::PropertyListDefaultsStorage(QString folder)
    : folder_(std::move(folder)) {}

PropertyListDefaultsStorage::Stamp PropertyListDefaultsStorage::stampOf(const struct stat& info) {
    return Stamp{info.st_dev, info.st_ino, info.st_size,
                 info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
                 info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec};
}

QString PropertyListDefaultsStorage::filePath(const QString& domain) const {
    return folder_ + QLatin1Char('/') + domain + QStringLiteral(".plist");
}

bool PropertyListDefaultsStorage::makeFolder() {
    const QByteArray path = QFile::encodeName(folder_);
    struct stat info;
    if (::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return true;
    }
    // Each missing folder on the way is made private to the user.
    QByteArray prefix = path.startsWith('/') ? QByteArray() : QByteArray(".");
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty()) {
            continue;
        }
        prefix += '/' + part;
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

bool PropertyListDefaultsStorage::open(const QString& domain) {
    if (!UserDefaultsCenter::isUsableDomainName(domain) || !makeFolder()) {
        return false;
    }
    // Writes need the lock file; making it proves the folder takes new files.
    LockFile lock(filePath(domain) + QStringLiteral(".lock"));
    if (!lock.isOpen()) {
        storageLog().warning(
            QStringLiteral("Cannot open the defaults domain %1: %2").arg(domain, systemError()));
        return false;
    }
    return true;
}

std::uint64_t PropertyListDefaultsStorage::generation(const QString& domain) const {
    const int fd = ::open(QFile::encodeName(filePath(domain) + QStringLiteral(".lock")).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const std::uint64_t value = readGeneration(fd);
    if (fd >= 0) {
        ::close(fd);
    }
    return value;
}

PropertyListDefaultsStorage::Snapshot PropertyListDefaultsStorage::readFile(
    const QString& domain, const QString& path, std::uint64_t generation) {
    Snapshot snapshot{generation, std::nullopt, emptyValues(), true};
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            snapshot.readable = false;
            struct stat info;
            if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
                snapshot.stamp = stampOf(info);
            }
            storageLog().warning(QStringLiteral("Cannot read %1: %2").arg(path, systemError()));
        }
        return snapshot;
    }
    QFile file;
    struct stat info;
    // The stamp of the very file that is read, which a writer may have replaced meanwhile.
    if (::fstat(fd, &info) == 0) {
        snapshot.stamp = stampOf(info);
    }
    QString error;
    std::optional<PropertyList> parsed;
    if (S_ISREG(info.st_mode) && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        parsed = PropertyList::parse(file.readAll(), &error);
    } else {
        ::close(fd);
        error = QStringLiteral("not a readable file");
    }
    if (parsed && parsed->isDictionary()) {
        snapshot.values =
            std::make_shared<const PropertyList::Dictionary>(std::move(*parsed->dictionary()));
    } else {
        snapshot.readable = false;
        storageLog().warning(QStringLiteral("The defaults of %1 cannot be read (%2); they read as "
                                            "empty until the file is replaced")
                                 .arg(domain, parsed ? QStringLiteral("not a dictionary") : error));
    }
    return snapshot;
}

PropertyListDefaultsStorage::Snapshot PropertyListDefaultsStorage::current(const QString& domain) {
    const QString path = filePath(domain);
    // Read before the file: a writer bumps it only after replacing the file.
    const std::uint64_t count = generation(domain);
    struct stat info;
    std::optional<Stamp> stamp;
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        stamp = stampOf(info);
    }
    {
        std::shared_lock lock(mutex_);
        if (const auto found = cache_.find(domain); found != cache_.end() &&
                                                    found->second.stamp == stamp &&
                                                    found->second.generation == count) {
            return found->second;
        }
    }
    Snapshot snapshot = readFile(domain, path, count);
    std::unique_lock lock(mutex_);
    cache_[domain] = snapshot;
    return snapshot;
}

std::shared_ptr<const PropertyList::Dictionary> PropertyListDefaultsStorage::load(
    const QString& domain) {
    if (!UserDefaultsCenter::isUsableDomainName(domain)) {
        return emptyValues();
    }
    return current(domain).values;
}

bool PropertyListDefaultsStorage::moveAside(const QString& path) {
    const QByteArray from = QFile::encodeName(path);
    const QString base =
        path + QStringLiteral(".unreadable-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    for (int attempt = 1; attempt < 100; ++attempt) {
        const QString target = attempt == 1 ? base : base + QStringLiteral("-%1").arg(attempt);
        const QByteArray to = QFile::encodeName(target);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) ==
            0) {
            struct stat info;
            if (::lstat(to.constData(), &info) == 0 && S_ISREG(info.st_mode)) {
                ::chmod(to.constData(), 0600);
            }
            storageLog().warning(
                QStringLiteral("Moved the unreadable %1 aside to %2").arg(path, target));
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    storageLog().warning(QStringLiteral("Cannot move the unreadable %1 aside: %2; leaving it in "
                                        "place")
                             .arg(path, systemError()));
    return false;
}

bool PropertyListDefaultsStorage::store(const QString& domain, const QString& key,
                                        const std::optional<PropertyList>& value) {
    if (!UserDefaultsCenter::isUsableDomainName(domain) || !makeFolder()) {
        return false;
    }
    const QString path = filePath(domain);
    LockFile lock(path + QStringLiteral(".lock"));
    if (!lock.isOpen() || !lock.lockExclusively()) {
        storageLog().warning(QStringLiteral("Cannot lock %1: %2").arg(path, systemError()));
        return false;
    }
    // Under the lock no other writer can replace the file, so this is the version to change.
    const Snapshot before = current(domain);
    if (before.stamp && !before.readable && !moveAside(path)) {
        return false;
    }
    PropertyList::Dictionary values = *before.values;
    if (value) {
        const auto found = values.find(key);
        if (before.readable && found != values.end() && found->second == *value) {
            return true;
        }
        values[key] = *value;
    } else if (values.erase(key) == 0 && before.readable) {
        return true;
    }
    auto written = std::make_shared<const PropertyList::Dictionary>(std::move(values));
    QString error;
    const std::optional<QByteArray> xml = PropertyList(*written).toXml(&error);
    if (!xml) {
        storageLog().warning(
            QStringLiteral("Cannot store \"%1\" in %2: %3").arg(key, domain, error));
        return false;
    }
    if (!AtomicFile::write(path, *xml, 0600, &error)) {
        storageLog().warning(
            QStringLiteral("Cannot store \"%1\" in %2: %3").arg(key, domain, error));
        return false;
    }
    const std::uint64_t count = readGeneration(lock.descriptor()) + 1;
    writeGeneration(lock.descriptor(), count);
    Snapshot after{count, std::nullopt, written, true};
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        after.stamp = stampOf(info);
    }
    std::unique_lock cacheLock(mutex_);
    cache_[domain] = std::move(after);
    return true;
}

std::unique_ptr<DefaultsStorage> DefaultsStorage::create(ServiceContext& context) {
    return std::make_unique<PropertyListDefaultsStorage>(
        context.get<FileLocations>().configurationDirectory() +
        QStringLiteral("/Pellora/Preferences"));
}

}  // namespace pellora::platform
