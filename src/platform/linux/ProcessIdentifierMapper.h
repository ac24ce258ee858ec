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
    pid_t pid = 0;
    std::uint64_t startTime = 0;
    std::vector<pid_t> processes;  // the leader first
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

    // The desktop-entry identifier named by a systemd scope
    // `app-[<launcher>-]<desktop-id>-<random>.scope` in /proc/PID/cgroup.
    static std::optional<QString> identifierFromControlGroups(const QByteArray& controlGroups);

    struct Process {
        pid_t pid = 0;
        pid_t parent = 0;
        std::uint64_t startTime = 0;
    };
    // The instances among `processes`, given what each tells by itself (`identifiers`) and, for
    // the rest, the class of their windows. An instance is led by a process whose parent does not
    // belong to the same application. Ordered by start time, then pid.
    static std::vector<ApplicationInstance> instances(
        const std::vector<Process>& processes, const std::map<pid_t, QString>& identifiers,
        const std::vector<WindowControl::WindowInfo>& windows, const ApplicationLookup& lookup);
};

}  // namespace pellora::platform
