/*
 * Replaces files by filling a hidden temporary sibling and renaming it over the target, and sweeps
 * up siblings that dead writers left. The order in write carries the guarantee: create, set the
 * mode, write, flush, close, rename, then flush the folder. Up to the rename each failure removes
 * the temporary file and returns false; after it the result is true whatever the folder flush
 * does. The sweep parses the same name format that temporaryNameBeside builds, so the two must
 * change together.
 */
#include "platform/AtomicFile.h"

#include "platform/Log.h"
#include "platform/linux/ProcessTable.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <random>

namespace pellora::platform {

namespace {

// Reads errno, so it has to run before another system call can overwrite it.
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

// This process's part of a temporary name, "<pid>-<start time>".
QString writerStamp() {
    static pid_t stampedPid = 0;
    static QString stamp;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // Computed again in a forked child, whose pid differs.
    const pid_t pid = ::getpid();
    // No process sees pid 0 as its own, so the first call always fills the stamp.
    if (stampedPid != pid) {
        stamp = QStringLiteral("%1-%2").arg(pid).arg(ProcessTable::startTime(pid).value_or(0));
        stampedPid = pid;
    }
    return stamp;
}

QString temporaryNameBeside(const QString& path) {
    // A forked child inherits this generator's state and may draw the same numbers as its parent;
    // the pid in the stamp keeps their names apart.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const QFileInfo info(path);
    // The random part is padded to 16 lowercase hex digits, the exact form the sweep's pattern
    // expects.
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() +
           QStringLiteral(".tmp-%1-%2").arg(writerStamp()).arg(random(), 16, 16, QLatin1Char('0'));
}

const Log& fileLog() {
    static const Log instance(QStringLiteral("com.ostrel.pellora"), QStringLiteral("files"));
    return instance;
}

// Makes the rename itself durable. The folder is the one the rename went through, linked or not.
void flushFolderOf(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        fileLog().warning(systemError(QStringLiteral("Cannot flush the folder of"), path));
        return;
    }
    int result;
    // A signal can interrupt the flush, which is then simply run again.
    do {
        result = AtomicFile::flushFolder(fd);
    } while (result != 0 && errno == EINTR);
    // File systems that cannot flush a folder keep nothing to flush.
    if (result != 0 && errno != EINVAL && errno != EROFS) {
        fileLog().warning(systemError(QStringLiteral("Cannot flush the folder of"), path) +
                          QStringLiteral("; the new file may not outlast a power loss"));
    }
    ::close(fd);
}

}  // namespace

int (*AtomicFile::flushFolder)(int fd) = ::fsync;

int AtomicFile::removeAbandonedTemporaryFiles(const QString& folder) {
    // In ".a.json.tmp-4321-98765-0123456789abcdef" the groups capture pid 4321 and start time
    // 98765. ".a.json.tmp-0123456789abcdef" matches too, with both groups unset.
    static const QRegularExpression pattern(
        QStringLiteral("^\\..+\\.tmp-(?:([0-9]{1,10})-([0-9]{1,20})-)?[0-9a-f]{16}$"));
    // Earlier versions named no writer: theirs go once nobody can still be filling them.
    constexpr std::int64_t kUnnamedWriterSeconds = 60 * 60;
    // A folder that is itself a symbolic link is refused, and the result is 0.
    const int dirFd = ::open(QFile::encodeName(folder).constData(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (dirFd < 0) {
        return 0;
    }
    // On success the stream owns dirFd and closedir closes it; on failure it is still ours to
    // close.
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    const std::int64_t now = ::time(nullptr);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QRegularExpressionMatch match = pattern.match(QFile::decodeName(entry->d_name));
        struct stat info;
        // Links are not followed here, so a link with a matching name is not a regular file and
        // stays.
        if (!match.hasMatch() || ::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        if (match.hasCaptured(1)) {
            bool pidOk = false;
            bool startOk = false;
            const qint64 pid = match.captured(1).toLongLong(&pidOk);
            const std::uint64_t start = match.captured(2).toULongLong(&startOk);
            // Ten digits can exceed pid_t: 9999999999 would narrow to some unrelated pid, so the
            // range is checked before the cast. A number that fails these checks names no running
            // writer, and its file is removed.
            if (pidOk && startOk && pid > 0 && pid <= std::numeric_limits<pid_t>::max() &&
                ProcessTable::startTime(pid_t(pid)) == start) {
                continue;  // its writer still runs
            }
        } else if (now - info.st_mtim.tv_sec < kUnnamedWriterSeconds) {
            continue;
        }
        if (::unlinkat(dirFd, entry->d_name, 0) == 0) {
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

bool AtomicFile::write(const QString& path, const QByteArray& bytes, mode_t mode, QString* error) {
    QString temporary;
    int fd = -1;
    // Only a name already taken leads to another try, with a fresh random part; other errors, such
    // as a missing folder, would just repeat.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = temporaryNameBeside(path);
        // O_EXCL makes the open fail on an existing file or link, so nothing already there is
        // written through.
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
    // For use only while fd is open. The message is built before the call, so closing and
    // unlinking cannot change the errno it reports.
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
    // One call may take fewer bytes than asked: if 4096 of 10000 land, the next round starts at
    // byte 4096 with 5904 left. Empty data skips the loop and produces an empty file.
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
    // Flushed before the rename, or a power loss could leave the new name pointing at contents
    // that never reached the disk.
    if (::fsync(fd) != 0) {
        return abandon(systemError(QStringLiteral("Cannot flush"), path));
    }
    // Closing can still report a failed write. The descriptor is gone even then, so abandon, which
    // would close it again, is not used.
    if (::close(fd) != 0) {
        ::unlink(temporaryName.constData());
        return fail(error, systemError(QStringLiteral("Cannot write"), path));
    }
    // Both names lie in one folder, so the rename stays within one file system. If path is a
    // symbolic link, the link itself is replaced and its target is left alone.
    if (::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString message = systemError(QStringLiteral("Cannot replace"), path);
        ::unlink(temporaryName.constData());
        return fail(error, message);
    }
    flushFolderOf(path);
    return true;
}

}  // namespace pellora::platform
