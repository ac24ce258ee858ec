#include "platform/DataFile.h"

#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pellora::platform {

namespace {

QString systemError(const QString& what, const QString& path) {
    return QStringLiteral("%1 %2: %3")
        .arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

int openFile(const char* path, int flags) {
    return ::open(path, flags);
}

int renameWithoutReplacing(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

// Errors that come from the moment, the system or the permissions, not from what the file holds.
bool saysNothingOfTheContents(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EMFILE:
        case ENFILE:
        case ENOMEM:
        case ENOBUFS:
        case EIO:
        case EINTR:
        case EAGAIN:
        case EBUSY:
        case ETIMEDOUT:
        case ESTALE:
            return true;
        default:
            return false;
    }
}

std::optional<DataFile::Identity> identityAt(const QByteArray& path) {
    struct stat info;
    if (::lstat(path.constData(), &info) != 0) {
        return std::nullopt;
    }
    return DataFile::Identity{info.st_dev, info.st_ino};
}

void makePrivate(const QByteArray& path) {
    struct stat info;
    if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode)) {
        ::chmod(path.constData(), 0600);
    }
}

}  // namespace

DataFile::SystemCalls DataFile::systemCalls{openFile, renameWithoutReplacing};

std::optional<DataFile::Identity> DataFile::Contents::identity() const {
    if (!info) {
        return std::nullopt;
    }
    return Identity{info->st_dev, info->st_ino};
}

DataFile::Contents DataFile::read(const QString& path, qint64 limit, Links links) {
    return readEncoded(QFile::encodeName(path), limit, links);
}

DataFile::Contents DataFile::readEncoded(const QByteArray& name, qint64 limit, Links links) {
    Contents contents;
    const QString path = QFile::decodeName(name);
    const int flags =
        O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (links == Links::Refused ? O_NOFOLLOW : 0);
    int fd;
    do {
        fd = systemCalls.open(name.constData(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT) {
            return contents;
        }
        contents.status =
            saysNothingOfTheContents(errno) ? Status::Unavailable : Status::Unreadable;
        contents.error = systemError(QStringLiteral("Cannot read"), path);
        struct stat info;
        if ((links == Links::Refused ? ::lstat(name.constData(), &info)
                                     : ::stat(name.constData(), &info)) == 0) {
            contents.info = info;
        }
        return contents;
    }
    // The file is open: whatever fails from here on is no fault of its contents.
    contents.status = Status::Unavailable;
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        contents.error = systemError(QStringLiteral("Cannot read"), path);
        ::close(fd);
        return contents;
    }
    contents.info = info;
    if (!S_ISREG(info.st_mode) || info.st_size > limit) {
        contents.status = Status::Unreadable;
        ::close(fd);
        contents.error = QStringLiteral("Cannot read %1: not a regular file of at most %2 bytes")
                             .arg(path)
                             .arg(limit);
        return contents;
    }
    // The size may change while reading; never more than the limit is taken in.
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > limit) {
                break;
            }
            bytes.resize(std::min<qsizetype>(bytes.size() + 64 * 1024, qsizetype(limit) + 1));
        }
        const ssize_t got =
            ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            contents.error = systemError(QStringLiteral("Cannot read"), path);
            ::close(fd);
            return contents;
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    ::close(fd);
    if (filled > limit) {
        contents.status = Status::Unreadable;
        contents.error =
            QStringLiteral("Cannot read %1: larger than %2 bytes").arg(path).arg(limit);
        return contents;
    }
    bytes.truncate(filled);
    contents.status = Status::Read;
    contents.bytes = std::move(bytes);
    return contents;
}

DataFile::SetAside DataFile::moveAside(const QString& path, const std::optional<Identity>& expected,
                                       QString* aside, QString* error) {
    const QByteArray from = QFile::encodeName(path);
    const QString base =
        path + QStringLiteral(".unreadable-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    auto fail = [&](SetAside result) {
        if (error) {
            *error = systemError(QStringLiteral("Cannot move aside"), path);
        }
        return result;
    };
    for (int attempt = 1; attempt < 100; ++attempt) {
        const QString target = attempt == 1 ? base : base + QStringLiteral("-%1").arg(attempt);
        const QByteArray to = QFile::encodeName(target);
        if (expected) {
            const std::optional<Identity> present = identityAt(from);
            if (!present) {
                return errno == ENOENT ? SetAside::Gone : fail(SetAside::Failed);
            }
            if (*present != *expected) {
                return SetAside::Changed;
            }
        }
        if (systemCalls.renameWithoutReplacing(from.constData(), to.constData()) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            if (errno != EINVAL && errno != ENOSYS) {
                return errno == ENOENT ? SetAside::Gone : fail(SetAside::Failed);
            }
            // The file system cannot rename without replacing; a new link never replaces.
            if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), 0) != 0) {
                if (errno == EEXIST) {
                    continue;
                }
                return errno == ENOENT ? SetAside::Gone : fail(SetAside::Failed);
            }
            if (expected && (identityAt(to) != expected || identityAt(from) != expected)) {
                ::unlink(to.constData());
                return SetAside::Changed;
            }
            // Without a rename the look and the unlink are two steps; the look comes just
            // before, so only a file put there within those few instructions could be lost.
            if (::unlink(from.constData()) != 0) {
                // Another process took the same file away meanwhile: one kept copy is enough.
                const SetAside result = errno == ENOENT ? SetAside::Gone : fail(SetAside::Failed);
                ::unlink(to.constData());
                return result;
            }
            if (aside) {
                *aside = target;
            }
            makePrivate(to);
            return SetAside::Moved;
        }
        if (aside) {
            *aside = target;
        }
        // Another process may have put its file there between the look and the rename: that
        // one goes back, or stays kept here when the path was taken again meanwhile.
        if (expected && identityAt(to) != expected) {
            systemCalls.renameWithoutReplacing(to.constData(), from.constData());
            return SetAside::Changed;
        }
        makePrivate(to);
        return SetAside::Moved;
    }
    errno = EEXIST;
    return fail(SetAside::Failed);
}

}  // namespace pellora::platform
