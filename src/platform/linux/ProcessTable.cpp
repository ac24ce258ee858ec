/*
 * Reads process facts from /proc and keeps a listing of one user's processes that update()
 * refreshes piece by piece. Each numeric directory name goes through readEntry(), and the parsed
 * stat and exe link become a Process. An instance holds two maps: seen_ remembers the pids of
 * every owner, with the inode, start time and settled mark that decide whether an entry is read
 * again, while listed_ holds only the user's live processes. recheck() clears the settled mark,
 * and checkExecutables() refreshes program paths between updates. The maps have no lock, so calls
 * on one instance must not overlap.
 */
#include "platform/linux/ProcessTable.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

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
        // Files such as stat and environ report a size of 0, so the length is known only by
        // reading until nothing more comes.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        bytes.append(buffer, n);
        // The limit is tested after the append, so the result can exceed it by up to 4095 bytes.
        // What lies beyond is dropped without notice.
        if (static_cast<size_t>(bytes.size()) >= limit) {
            break;
        }
    }
    ::close(fd);
    return bytes;
}

QString readLinkAt(int dirfd, const char* path) {
    char buffer[4096];
    // readlinkat() adds no terminating NUL, so the path is built from the count it returns.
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
    pid_t session = 0;
    bool kernelThread = false;
    bool ended = false;  // a zombie: exited, not yet reaped by its parent
};

// /proc/PID/stat: "pid (comm) state ppid ... starttime(22) ..."; comm may hold spaces and ')'.
std::optional<Stat> parseStat(const QByteArray& text) {
    // The last ')' ends the name. In "42 (a) b) S 1 40 39 ..." it sits at index 8, so the fields
    // start at index 10: fields[0] is "S", fields[1] the parent 1 and fields[3] the session 39.
    // The first ')' would shift them all.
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
    stat.session = static_cast<pid_t>(fields[3].toLong(&ok));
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

// Gone means the directory or its stat could not be read. Unlisted is a process of another user, a
// kernel thread or a zombie: its stat is filled in, but the executable is left untouched.
enum class Entry { Gone, Unlisted, Listed };

// One /proc/PID entry: whether it is a live process of `uid`, and what it is.
Entry readEntry(int procfd, const char* name, uid_t uid, Stat* stat, QString* executable) {
    // The owner, stat and exe are all read through this one descriptor. It stays tied to the
    // process it was opened for, so a pid reused halfway cannot mix the facts of two processes.
    const int fd = ::openat(procfd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return Entry::Gone;
    }
    Entry result = Entry::Gone;
    struct stat info;
    if (::fstat(fd, &info) == 0) {
        if (std::optional<Stat> read = parseStat(readAt(fd, "stat"))) {
            *stat = *read;
            result = Entry::Unlisted;
            if (info.st_uid == uid && !read->kernelThread && !read->ended) {
                *executable = readLinkAt(fd, "exe");
                result = Entry::Listed;
            }
        }
    }
    ::close(fd);
    return result;
}

std::optional<pid_t> pidOf(const char* name) {
    // Refuses names such as "self" or "meminfo" and ensures that strtol() finds at least one
    // digit. A name like "12ab" is refused below, because the parse stops at 'a'.
    if (name[0] < '1' || name[0] > '9') {
        return std::nullopt;
    }
    char* end = nullptr;
    const long pid = std::strtol(name, &end, 10);
    if (*end != '\0') {
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

ProcessTable::Process processFrom(pid_t pid, const Stat& stat, QString executable) {
    ProcessTable::Process process;
    process.pid = pid;
    process.parent = stat.parent;
    process.startTime = stat.startTime;
    process.executable = std::move(executable);
    process.session = stat.session;
    return process;
}

// Now, in the clock of the start times: ticks after boot, suspended time included.
std::uint64_t ticksSinceBoot() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const auto ticks = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
    // Seconds and nanoseconds are scaled apart, multiplying before dividing to keep the fraction.
    // At 100 ticks a second, 12.345 s gives 1200 + 34 = 1234 ticks.
    return static_cast<std::uint64_t>(now.tv_sec) * ticks +
           static_cast<std::uint64_t>(now.tv_nsec) * ticks / 1000000000u;
}

}  // namespace

// Reads every entry afresh and touches no instance state. The result is also empty when /proc
// cannot be opened.
std::vector<ProcessTable::Process> ProcessTable::list(uid_t uid) {
    std::vector<Process> result;
    DIR* proc = ::opendir("/proc");
    if (!proc) {
        return result;
    }
    const int procfd = ::dirfd(proc);
    while (dirent* entry = ::readdir(proc)) {
        const std::optional<pid_t> pid = pidOf(entry->d_name);
        if (!pid) {
            continue;
        }
        Stat stat;
        QString executable;
        if (readEntry(procfd, entry->d_name, uid, &stat, &executable) == Entry::Listed) {
            result.push_back(processFrom(*pid, stat, std::move(executable)));
        }
    }
    ::closedir(proc);
    return result;
}

// Converts the settle time to the unit of the start times: 2.0 seconds at 100 ticks a second are
// 200 ticks.
ProcessTable::ProcessTable(double settleSeconds)
    : settleTicks_(static_cast<std::uint64_t>(settleSeconds * double(::sysconf(_SC_CLK_TCK)))) {}

// An unknown pid needs no mark, since update() reads any entry it has not seen before.
void ProcessTable::recheck(pid_t pid) {
    if (auto it = seen_.find(pid); it != seen_.end()) {
        it->second.settled = false;
    }
}

// Changes only the executable in listed_; `removed` stays empty, because ended processes are left
// for update() to find.
ProcessTable::Changes ProcessTable::checkExecutables(const std::vector<pid_t>& pids) {
    Changes changes;
    for (pid_t pid : pids) {
        const auto it = listed_.find(pid);
        if (it == listed_.end()) {
            continue;
        }
        // The path is read before the start time is compared. If the start time still matches
        // afterwards, the pid belonged to the listed process when the path was read.
        QString now = executable(pid);
        // Gone, or another process under the pid since: the next update tells.
        if (now.isEmpty() || now == it->second.executable ||
            startTime(pid) != it->second.startTime) {
            continue;
        }
        it->second.executable = std::move(now);
        changes.added.push_back(pid);
    }
    return changes;
}

// Reads new, unsettled or changed entries, then drops the pids that were not met, then repairs
// parents. A pid taken over by another listed process appears in both `removed` and `added`, so a
// caller must apply `removed` first. If /proc cannot be opened, the old listing stays and no
// change is reported.
ProcessTable::Changes ProcessTable::update(uid_t uid) {
    Changes changes;
    lastRead_.clear();
    DIR* proc = ::opendir("/proc");
    if (!proc) {
        return changes;
    }
    // Entries met in this pass get the new number; those still carrying an older one are dropped
    // by the sweep below.
    ++generation_;
    const std::uint64_t now = ticksSinceBoot();
    bool replaced = false;
    const int procfd = ::dirfd(proc);
    while (dirent* entry = ::readdir(proc)) {
        const std::optional<pid_t> pid = pidOf(entry->d_name);
        if (!pid) {
            continue;
        }
        auto [it, inserted] = seen_.try_emplace(*pid);
        Seen& seen = it->second;
        // The kernel names an entry it could not look up inode 1: that one is read.
        if (!inserted && seen.settled && seen.inode == entry->d_ino && entry->d_ino != 1) {
            // A skipped entry still needs the mark, or the sweep would take the process for ended.
            seen.generation = generation_;
            continue;
        }
        lastRead_.push_back(*pid);
        Stat stat;
        QString executable;
        const Entry read = readEntry(procfd, entry->d_name, uid, &stat, &executable);
        if (read == Entry::Gone) {
            continue;  // ended meanwhile: dropped below with the others not seen now
        }
        // Has to be worked out before seen.startTime is overwritten below.
        const bool sameProcess = !inserted && seen.startTime == stat.startTime;
        replaced = replaced || (!inserted && !sameProcess);
        seen.inode = entry->d_ino;
        seen.generation = generation_;
        seen.startTime = stat.startTime;
        // Zombies and kernel threads settle at once, as they will not run another program. For the
        // others, with `now` at 10000 and 200 settle ticks, a start at 9900 is read again next
        // time and one at 9800 is settled. `now` was taken before the loop, so a process may have
        // started later; the first comparison keeps the unsigned subtraction from wrapping.
        seen.settled = stat.ended || stat.kernelThread ||
                       (now >= stat.startTime && now - stat.startTime >= settleTicks_);
        const bool listed = read == Entry::Listed;
        // Also reached when the same process became a zombie or changed owner since the last read.
        if (seen.listed && (!listed || !sameProcess)) {
            changes.removed.push_back(*pid);
            listed_.erase(*pid);
            seen.listed = false;
        }
        if (listed) {
            Process process = processFrom(*pid, stat, std::move(executable));
            auto [slot, added] = listed_.try_emplace(*pid, process);
            if (added || slot->second.executable != process.executable) {
                changes.added.push_back(*pid);
            }
            // Stored even when nothing is reported: a new parent or session is kept but does not
            // count as a change.
            slot->second = std::move(process);
        }
        seen.listed = listed;
    }
    ::closedir(proc);

    // Drops what this pass did not mark, including entries whose directory vanished before it
    // could be read.
    for (auto it = seen_.begin(); it != seen_.end();) {
        if (it->second.generation == generation_) {
            ++it;
            continue;
        }
        if (it->second.listed) {
            changes.removed.push_back(it->first);
            listed_.erase(it->first);
        }
        replaced = true;
        it = seen_.erase(it);
    }
    // An orphan gets a new parent: read again whose parent is gone or is another process now (a
    // parent starts before its child).
    if (replaced) {
        for (auto& [pid, process] : listed_) {
            // A parent of 0 has no /proc entry to look up.
            if (process.parent <= 0) {
                continue;
            }
            const auto parent = seen_.find(process.parent);
            // For a child started at 500, a parent pid whose process started at 900 has been
            // reused, so the real parent is gone. Settled entries are skipped above, so their
            // parent would otherwise stay outdated.
            if (parent == seen_.end() || parent->second.startTime > process.startTime) {
                if (std::optional<Status> now = status(pid); now && !now->ended) {
                    process.parent = now->parent;
                }
            }
        }
    }
    return changes;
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

std::optional<ProcessTable::Status> ProcessTable::status(pid_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    if (std::optional<Stat> stat = statOf(pid)) {
        return Status{stat->parent, stat->startTime, stat->session, stat->ended};
    }
    return std::nullopt;
}

// Unlike startTime(), this also answers for a zombie, whose stat still names its parent.
std::optional<pid_t> ProcessTable::parent(pid_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    if (std::optional<Stat> stat = statOf(pid)) {
        return stat->parent;
    }
    return std::nullopt;
}

// Takes the owner of the /proc directory, which is also what readEntry() compares with the uid.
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
    // The '=' keeps "PATH" from matching "PATHEXT=...". The first match wins, and a variable set
    // to nothing yields an empty array rather than no value.
    const QByteArray prefix = name + '=';
    qsizetype start = 0;
    while (start < environment.size()) {
        qsizetype end = environment.indexOf('\0', start);
        // The last entry may lack its NUL, for example when readAt() stopped at its limit.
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
