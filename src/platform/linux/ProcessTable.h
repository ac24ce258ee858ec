#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include <sys/types.h>

namespace pellora::platform {

// What /proc tells about the processes of one user.
class ProcessTable {
public:
    struct Process {
        pid_t pid = 0;
        pid_t parent = 0;
        // Clock ticks after boot: with the pid, names the process even after its pid is reused.
        std::uint64_t startTime = 0;
        QString executable;  // /proc/PID/exe, without a " (deleted)" mark
    };

    // The live processes whose owner is `uid`, in no particular order. Kernel threads and
    // processes that have ended (zombies not yet reaped) are left out.
    static std::vector<Process> list(uid_t uid);

    // Nothing for a process that has ended, even if its parent has not reaped it yet.
    static std::optional<std::uint64_t> startTime(pid_t pid);
    static std::optional<pid_t> parent(pid_t pid);
    static std::optional<uid_t> owner(pid_t pid);
    static QString executable(pid_t pid);
    // Raw /proc/PID/environ: NUL-separated NAME=value entries. Empty when unreadable.
    static QByteArray environment(pid_t pid);
    // Raw /proc/PID/cgroup.
    static QByteArray controlGroups(pid_t pid);

    // One variable of a raw environment block.
    static std::optional<QByteArray> variable(const QByteArray& environment,
                                              const QByteArray& name);
};

}  // namespace pellora::platform
