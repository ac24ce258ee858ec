#include "platform/linux/ProcessTable.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellora::platform {

namespace {

// Reads a whole small file of /proc relative to `dirfd` (or an absolute path with AT_FDCWD).
QByteArray readAt(int dirfd, const char* path, size_t limit = 1 << 20) {
    const int fd = ::openat(dirfd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        bytes.append(buffer, n);
        if (static_cast<size_t>(bytes.size()) >= limit) {
            break;
        }
    }
    ::close(fd);
    return bytes;
}

QString readLinkAt(int dirfd, const char* path) {
    char buffer[4096];
    const ssize_t n = ::readlinkat(dirfd, path, buffer, sizeof buffer - 1);
    if (n <= 0) {
        return {};
    }
    QString target = QFile::decodeName(QByteArray(buffer, n));
    // The binary was replaced while it runs (an update): the path is still the one it ran from.
    static const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted)) {
        target.chop(deleted.size());
    }
    return target;
}

struct Stat {
    pid_t parent = 0;
    std::uint64_t startTime = 0;
    bool kernelThread = false;
    bool ended = false;  // a zombie: exited, not yet reaped by its parent
};

// /proc/PID/stat: "pid (comm) state ppid ... starttime(22) ..."; comm may hold spaces and ')'.
std::optional<Stat> parseStat(const QByteArray& text) {
    const int close = text.lastIndexOf(')');
    if (close < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // fields[0] is field 3 (state); field n is fields[n - 3].
    if (fields.size() < 20) {
        return std::nullopt;
    }
    Stat stat;
    bool ok = false;
    stat.parent = static_cast<pid_t>(fields[1].toLong(&ok));
    if (!ok) {
        return std::nullopt;
    }
    stat.startTime = fields[19].toULongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    stat.ended = fields[0] == "Z" || fields[0] == "X";
    const unsigned long flags = fields[6].toULong();
    stat.kernelThread = (flags & 0x00200000) != 0;  // PF_KTHREAD
    return stat;
}

std::optional<Stat> statOf(pid_t pid) {
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/stat";
    return parseStat(readAt(AT_FDCWD, path.constData()));
}

}  // namespace

std::vector<ProcessTable::Process> ProcessTable::list(uid_t uid) {
    std::vector<Process> result;
    DIR* proc = ::opendir("/proc");
    if (!proc) {
        return result;
    }
    const int procfd = ::dirfd(proc);
    while (dirent* entry = ::readdir(proc)) {
        const char* name = entry->d_name;
        if (name[0] < '1' || name[0] > '9') {
            continue;
        }
        char* end = nullptr;
        const long pid = std::strtol(name, &end, 10);
        if (*end != '\0') {
            continue;
        }
        const int fd = ::openat(procfd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat info;
        if (::fstat(fd, &info) == 0 && info.st_uid == uid) {
            if (std::optional<Stat> stat = parseStat(readAt(fd, "stat"));
                stat && !stat->kernelThread && !stat->ended) {
                Process process;
                process.pid = static_cast<pid_t>(pid);
                process.parent = stat->parent;
                process.startTime = stat->startTime;
                process.executable = readLinkAt(fd, "exe");
                result.push_back(std::move(process));
            }
        }
        ::close(fd);
    }
    ::closedir(proc);
    return result;
}

std::optional<std::uint64_t> ProcessTable::startTime(pid_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    if (std::optional<Stat> stat = statOf(pid); stat && !stat->ended) {
        return stat->startTime;
    }
    return std::nullopt;
}

std::optional<pid_t> ProcessTable::parent(pid_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    if (std::optional<Stat> stat = statOf(pid)) {
        return stat->parent;
    }
    return std::nullopt;
}

std::optional<uid_t> ProcessTable::owner(pid_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    struct stat info;
    const QByteArray path = "/proc/" + QByteArray::number(pid);
    if (::stat(path.constData(), &info) != 0) {
        return std::nullopt;
    }
    return info.st_uid;
}

QString ProcessTable::executable(pid_t pid) {
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/exe";
    return readLinkAt(AT_FDCWD, path.constData());
}

QByteArray ProcessTable::environment(pid_t pid) {
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/environ";
    return readAt(AT_FDCWD, path.constData());
}

QByteArray ProcessTable::controlGroups(pid_t pid) {
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/cgroup";
    return readAt(AT_FDCWD, path.constData(), 64 * 1024);
}

std::optional<QByteArray> ProcessTable::variable(const QByteArray& environment,
                                                 const QByteArray& name) {
    const QByteArray prefix = name + '=';
    qsizetype start = 0;
    while (start < environment.size()) {
        qsizetype end = environment.indexOf('\0', start);
        if (end < 0) {
            end = environment.size();
        }
        if (end - start >= prefix.size() &&
            std::memcmp(environment.constData() + start, prefix.constData(), prefix.size()) == 0) {
            return environment.mid(start + prefix.size(), end - start - prefix.size());
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace pellora::platform
