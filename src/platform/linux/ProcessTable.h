#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include <sys/types.h>

namespace pellora::platform {

// What /proc tells about the processes of one user.
//
// The static functions read afresh at every call. An instance keeps what it read and, at each
// update(), reads only the processes it has not seen before: a process it knows costs one
// directory entry of /proc, compared by inode number (a new process under a reused pid gets a new
// /proc inode).
class ProcessTable {
public:
    struct Process {
        pid_t pid = 0;
        pid_t parent = 0;
        // Clock ticks after boot: with the pid, names the process even after its pid is reused.
        std::uint64_t startTime = 0;
        QString executable;  // /proc/PID/exe, without a " (deleted)" mark
        pid_t session = 0;   // the session id (setsid), not logind's session
    };

    // The kernel's own view of one process, also of one that has ended but was not reaped yet.
    struct Status {
        pid_t parent = 0;
        std::uint64_t startTime = 0;
        pid_t session = 0;
        bool ended = false;
    };

    // The live processes whose owner is `uid`, in no particular order. Kernel threads and
    // processes that have ended (zombies not yet reaped) are left out.
    static std::vector<Process> list(uid_t uid);

    // Nothing for a process that has ended, even if its parent has not reaped it yet.
    static std::optional<std::uint64_t> startTime(pid_t pid);
    static std::optional<pid_t> parent(pid_t pid);
    static std::optional<uid_t> owner(pid_t pid);
    // Nothing only once the process has been reaped (or never was).
    static std::optional<Status> status(pid_t pid);
    static QString executable(pid_t pid);
    // Raw /proc/PID/environ: NUL-separated NAME=value entries. Empty when unreadable.
    static QByteArray environment(pid_t pid);
    // Raw /proc/PID/cgroup.
    static QByteArray controlGroups(pid_t pid);

    // One variable of a raw environment block.
    static std::optional<QByteArray> variable(const QByteArray& environment,
                                              const QByteArray& name);

    // A process younger than `settleSeconds` is read again at every update: between fork and
    // exec it still shows its parent's program, and it may change owner right after its start.
    explicit ProcessTable(double settleSeconds = 2.0);

    struct Changes {
        std::vector<pid_t> added;    // listed now: new, or read again and found changed
        std::vector<pid_t> removed;  // no longer listed: ended, or replaced under its pid
        bool empty() const { return added.empty() && removed.empty(); }
    };
    // Brings the listing of `uid`'s processes up to date.
    Changes update(uid_t uid);
    // The live processes of the user as of the last update, by pid.
    const std::unordered_map<pid_t, Process>& processes() const { return listed_; }
    // Reads the process again at the next update: something told that it may have ended, or
    // run another program (an exec keeps its /proc entry).
    void recheck(pid_t pid);
    // Reads again only the executable of these listed processes, a cheap look for a late exec;
    // those whose program changed are the changes' `added`.
    Changes checkExecutables(const std::vector<pid_t>& pids);
    // The processes the last update read from /proc.
    const std::vector<pid_t>& lastRead() const { return lastRead_; }

private:
    struct Seen {
        ino_t inode = 0;
        std::uint64_t startTime = 0;
        bool settled = false;
        bool listed = false;
        unsigned generation = 0;
    };

    std::uint64_t settleTicks_;
    std::unordered_map<pid_t, Seen> seen_;
    std::unordered_map<pid_t, Process> listed_;
    unsigned generation_ = 0;
    std::vector<pid_t> lastRead_;
};

}  // namespace pellora::platform
