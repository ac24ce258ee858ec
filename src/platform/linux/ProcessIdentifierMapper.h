#pragma once

#include "platform/WindowControl.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <sys/types.h>

namespace pellora::platform {

// What the mapper needs to know of the installed applications.
class ApplicationLookup {
public:
    virtual ~ApplicationLookup() = default;
    // The identifier of the bundle whose executable this is (`X.app/Contents/MacOS/...`).
    virtual std::optional<QString> identifierForBundleExecutable(
        const QString& executablePath) const = 0;
    // The identifier of the desktop entry stored in this file.
    virtual std::optional<QString> identifierForDesktopFile(const QString& path) const = 0;
    virtual bool hasDesktopEntry(const QString& identifier) const = 0;
    // The desktop entry a window of this class belongs to.
    virtual std::optional<QString> identifierForWindowClass(const QString& instanceName,
                                                            const QString& className) const = 0;
};

// One process as the mapper sees it.
struct ProcessFacts {
    pid_t pid = 0;
    pid_t parent = 0;
    std::uint64_t startTime = 0;
    QString executable;
    QByteArray environment;    // raw /proc/PID/environ
    QByteArray controlGroups;  // raw /proc/PID/cgroup
};

// One running instance of an application: its leading process and the processes under it that
// belong to the same application.
struct ApplicationInstance {
    QString identifier;
    // The leading process: the one a launcher started. It names the instance, also after it
    // ended while processes that inherited its launch still run.
    pid_t pid = 0;
    std::uint64_t startTime = 0;
    std::vector<pid_t> processes;  // the leader first, while it runs
    // The processes that inherited the leader's launch (pid and start time), in pid order.
    std::vector<std::pair<pid_t, std::uint64_t>> inheritors;
};

// Where a process shows itself: the X display it draws on and the logind session it was started
// in. Each is empty when it has none.
struct DesktopSession {
    std::optional<QByteArray> display;       // normalised: ":57", or "host:57" for another host
    std::optional<QByteArray> loginSession;  // logind's session id
};

// Tells which application each process belongs to, and which processes lead an instance.
class ProcessIdentifierMapper {
public:
    struct Launch {
        QString identifier;
        std::uint64_t startTime = 0;
    };
    using Launches = std::map<pid_t, Launch>;

    // What a process tells by itself, first match wins: our own launch of it, the bundle its
    // executable lies in, the desktop file the launcher put in its environment (for that very
    // pid), the systemd scope it was started in.
    static std::optional<QString> identifierOf(const ProcessFacts& process,
                                               const Launches& launches,
                                               const ApplicationLookup& lookup);

    // The identifier of the desktop file a launcher put in the environment, whichever process of
    // the launch this is.
    static std::optional<QString> launchedDesktopEntry(const QByteArray& environment,
                                                       const ApplicationLookup& lookup);
    // The process a launcher started, as it put it in the environment
    // (GIO_LAUNCHED_DESKTOP_FILE_PID, inherited by everything that process starts); 0 when none.
    static pid_t launchedBy(const QByteArray& environment);

    // The desktop-entry identifier named by a systemd scope
    // `app-[<launcher>-]<desktop-id>-<random>.scope` in /proc/PID/cgroup.
    static std::optional<QString> identifierFromControlGroups(const QByteArray& controlGroups);
    // logind's session id from a scope `session-<id>.scope` in /proc/PID/cgroup.
    static std::optional<QByteArray> loginSessionFromControlGroups(const QByteArray& controlGroups);

    // A DISPLAY value in one form for all that name the same local display (":57", ":57.0",
    // "unix:57", "/tmp/.X11-unix/X57"); another host's display keeps its host name. Empty for an
    // empty value.
    static std::optional<QByteArray> normalizedDisplay(const QByteArray& display);
    static DesktopSession desktopSessionOf(const QByteArray& environment,
                                           const QByteArray& controlGroups);
    // Whether a process belongs to our desktop session: its display is ours, or, with no display,
    // its logind session is ours (a process in no session counts as ours; one in a session is
    // ours only when that session is ours).
    static bool belongsTo(const DesktopSession& process, const DesktopSession& ours);

    struct Process {
        pid_t pid = 0;
        pid_t parent = 0;
        std::uint64_t startTime = 0;
        pid_t session = 0;     // the session id (setsid)
        pid_t launchedBy = 0;  // see launchedBy(); its own pid for a launch's leader
    };
    // A process a launcher started, known to have the identifier; it may have ended.
    struct LaunchLeader {
        pid_t pid = 0;
        std::uint64_t startTime = 0;
        pid_t session = 0;
        QString identifier;
    };
    // The instances among `processes`, given what each tells by itself (`identifiers`), the
    // launches they inherited and, for the rest, the class of their windows.
    //
    // A process that inherited a launch (its `launchedBy` names a leader that started before it)
    // belongs to the leader's instance when it stayed in the leader's session: a script's
    // background child does, a terminal's shell (a session of its own) and what runs in it do
    // not. A process that names another application, by what it tells or, when the launch shows
    // windows of its own (the leader's, or ones whose class names the launch's entry), by its
    // windows' class, is that application's, and so is what it starts. Leaders are the listed
    // processes with an identifier whose `launchedBy` is their own pid, and `leaders`, which may
    // have ended. Otherwise an instance is led by a process whose parent does not belong to the
    // same application. Ordered by start time, then pid.
    static std::vector<ApplicationInstance> instances(
        const std::vector<Process>& processes, const std::map<pid_t, QString>& identifiers,
        const std::vector<WindowControl::WindowInfo>& windows, const ApplicationLookup& lookup,
        const std::vector<LaunchLeader>& leaders = {});
};

}  // namespace pellora::platform
