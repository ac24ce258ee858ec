#include "platform/linux/ProcessIdentifierMapper.h"

#include "platform/linux/ProcessTable.h"

#include <QFile>

#include <algorithm>
#include <unordered_map>

namespace pellora::platform {

namespace {

// systemd's unit-name escaping: "\xHH" stands for one byte.
QString unescapeUnitName(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            bool ok = false;
            const int value = text.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.append(text[i]);
    }
    return QString::fromUtf8(out);
}

std::optional<QString> identifierFromScopeName(const QByteArray& unit) {
    static const QByteArray prefix = "app-";
    static const QByteArray suffix = ".scope";
    if (!unit.startsWith(prefix) || !unit.endsWith(suffix)) {
        return std::nullopt;
    }
    const QByteArray body = unit.mid(prefix.size(), unit.size() - prefix.size() - suffix.size());
    QList<QByteArray> parts = body.split('-');
    // The last part is the random tail; the desktop ID (its own dashes escaped) comes before it,
    // after an optional launcher name.
    if (parts.size() < 2) {
        return std::nullopt;
    }
    parts.removeLast();
    const QString identifier = unescapeUnitName(parts.last());
    if (identifier.isEmpty()) {
        return std::nullopt;
    }
    return identifier;
}

}  // namespace

std::optional<QString> ProcessIdentifierMapper::identifierFromControlGroups(
    const QByteArray& controlGroups) {
    // cgroup v2 ("0::/path") first, then v1's systemd hierarchy.
    std::optional<QByteArray> path;
    for (const QByteArray& line : controlGroups.split('\n')) {
        if (line.startsWith("0::")) {
            path = line.mid(3);
            break;
        }
        const int colon = line.indexOf(':');
        if (colon >= 0 && line.mid(colon + 1).startsWith("name=systemd:")) {
            path = line.mid(colon + 1 + int(sizeof "name=systemd:") - 1);
        }
    }
    if (!path) {
        return std::nullopt;
    }
    return identifierFromScopeName(path->mid(path->lastIndexOf('/') + 1));
}

std::optional<QString> ProcessIdentifierMapper::identifierOf(const ProcessFacts& process,
                                                             const Launches& launches,
                                                             const ApplicationLookup& lookup) {
    if (auto it = launches.find(process.pid);
        it != launches.end() && it->second.startTime == process.startTime) {
        return it->second.identifier;
    }
    if (!process.executable.isEmpty()) {
        if (std::optional<QString> id = lookup.identifierForBundleExecutable(process.executable)) {
            return id;
        }
    }
    if (std::optional<QByteArray> file =
            ProcessTable::variable(process.environment, "GIO_LAUNCHED_DESKTOP_FILE")) {
        // The variable is inherited by everything the application starts; only the process the
        // launcher started (its pid recorded beside it) is the application itself.
        const std::optional<QByteArray> launched =
            ProcessTable::variable(process.environment, "GIO_LAUNCHED_DESKTOP_FILE_PID");
        if (!launched || launched->toLongLong() == process.pid) {
            if (std::optional<QString> id =
                    lookup.identifierForDesktopFile(QFile::decodeName(*file))) {
                return id;
            }
        }
    }
    if (std::optional<QString> id = identifierFromControlGroups(process.controlGroups);
        id && lookup.hasDesktopEntry(*id)) {
        return id;
    }
    return std::nullopt;
}

std::vector<ApplicationInstance> ProcessIdentifierMapper::instances(
    const std::vector<Process>& processes, const std::map<pid_t, QString>& identifiers,
    const std::vector<WindowControl::WindowInfo>& windows, const ApplicationLookup& lookup) {
    std::unordered_map<pid_t, const Process*> byPid;
    std::unordered_map<pid_t, std::vector<pid_t>> children;
    for (const Process& process : processes) {
        byPid.emplace(process.pid, &process);
        children[process.parent].push_back(process.pid);
    }

    std::unordered_map<pid_t, QString> ids;
    for (const auto& [pid, id] : identifiers) {
        if (byPid.count(pid)) {
            ids.emplace(pid, id);
        }
    }
    for (const WindowControl::WindowInfo& window : windows) {
        if (window.pid <= 0 || ids.count(window.pid) || !byPid.count(window.pid)) {
            continue;
        }
        if (std::optional<QString> id =
                lookup.identifierForWindowClass(window.instanceName, window.className)) {
            ids.emplace(window.pid, *id);
        }
    }

    std::vector<ApplicationInstance> result;
    for (const auto& [pid, id] : ids) {
        const Process& process = *byPid.at(pid);
        if (auto parent = ids.find(process.parent); parent != ids.end() && parent->second == id) {
            continue;
        }
        ApplicationInstance instance;
        instance.identifier = id;
        instance.pid = pid;
        instance.startTime = process.startTime;
        // The processes under the leader that belong to the same application.
        std::vector<pid_t> pending{pid};
        while (!pending.empty()) {
            const pid_t current = pending.back();
            pending.pop_back();
            instance.processes.push_back(current);
            if (auto it = children.find(current); it != children.end()) {
                for (pid_t child : it->second) {
                    if (auto childId = ids.find(child);
                        childId != ids.end() && childId->second == id) {
                        pending.push_back(child);
                    }
                }
            }
        }
        std::sort(instance.processes.begin() + 1, instance.processes.end());
        result.push_back(std::move(instance));
    }
    std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
        return a.startTime != b.startTime ? a.startTime < b.startTime : a.pid < b.pid;
    });
    return result;
}

}  // namespace pellora::platform
