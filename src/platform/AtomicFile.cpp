#include "platform/AtomicFile.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <random>

namespace pellora::platform {

namespace {

QString systemError(const QString& what, const QString& path) {
    return QStringLiteral("%1 %2: %3")
        .arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

bool fail(QString* error, const QString& message) {
    if (error) {
        *error = message;
    }
    return false;
}

QString temporaryNameBeside(const QString& path) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() +
           QStringLiteral(".tmp-%1").arg(random(), 16, 16, QLatin1Char('0'));
}

}  // namespace

bool AtomicFile::write(const QString& path, const QByteArray& bytes, mode_t mode, QString* error) {
    QString temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = temporaryNameBeside(path);
        fd = ::open(QFile::encodeName(temporary).constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        return fail(error, systemError(QStringLiteral("Cannot create a file beside"), path));
    }
    const QByteArray temporaryName = QFile::encodeName(temporary);
    auto abandon = [&](const QString& message) {
        ::close(fd);
        ::unlink(temporaryName.constData());
        return fail(error, message);
    };
    // The umask may have narrowed the mode at creation; a wider one is never applied.
    if (::fchmod(fd, mode) != 0) {
        return abandon(systemError(QStringLiteral("Cannot set the permissions of"), path));
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return abandon(systemError(QStringLiteral("Cannot write"), path));
        }
        data += written;
        left -= written;
    }
    if (::fsync(fd) != 0) {
        return abandon(systemError(QStringLiteral("Cannot flush"), path));
    }
    if (::close(fd) != 0) {
        ::unlink(temporaryName.constData());
        return fail(error, systemError(QStringLiteral("Cannot write"), path));
    }
    if (::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString message = systemError(QStringLiteral("Cannot replace"), path);
        ::unlink(temporaryName.constData());
        return fail(error, message);
    }
    return true;
}

}  // namespace pellora::platform
