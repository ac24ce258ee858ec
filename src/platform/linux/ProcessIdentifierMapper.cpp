/*
 * Turns facts about processes (environment, control groups, executable, parent, start time) into
 * application identifiers, and these into running instances. The helpers at the top parse unit,
 * control group and display names; identifierOf tries its sources in turn for one process, while
 * desktopSessionOf and belongsTo tell whether a process is part of our session. instances then
 * groups the identified processes, using the windows and the launch leaders it is given. Nothing
 * is kept between calls, so a launch whose leader has ended is recognised only if the caller
 * passes that leader in again.
 */
#include "platform/linux/ProcessIdentifierMapper.h"

#include "platform/linux/ProcessTable.h"

#include <QFile>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace pellora::platform {

namespace {

// systemd's unit-name escaping: "\xHH" stands for one byte.
QString unescapeUnitName(const QByteArray& text) {
    // Bytes are collected first and decoded once at the end, because one UTF-8 character may be
    // spread over several escapes, as in "\xc3\xa9".
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape takes four bytes, i to i + 3. One that is cut short or not hexadecimal is
        // copied as it stands.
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

// "app-gnome-org.example.Edit-4211.scope" splits into gnome, org.example.Edit and 4211, and yields
// org.example.Edit. With a single part, as in "app-4211.scope", there is no identifier.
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
    // Unescaping must follow the split: "my\x2dapp" holds no dash yet, so it stays one part and
    // only then becomes "my-app".
    const QString identifier = unescapeUnitName(parts.last());
    if (identifier.isEmpty()) {
        return std::nullopt;
    }
    return identifier;
}

// The path of systemd's control group: cgroup v2 ("0::/path") first, then v1's systemd hierarchy.
std::optional<QByteArray> systemdControlGroup(const QByteArray& controlGroups) {
    // A "0::" line returns at once, while a v1 line is only remembered, so v1 counts only if the
    // text has no v2 line.
    std::optional<QByteArray> path;
    for (const QByteArray& line : controlGroups.split('\n')) {
        if (line.startsWith("0::")) {
            return line.mid(3);
        }
        const int colon = line.indexOf(':');
        if (colon >= 0 && line.mid(colon + 1).startsWith("name=systemd:")) {
            // sizeof counts the terminating zero, hence the - 1. In "1:name=systemd:/user.slice"
            // the colon is at 1 and the path starts at 15, with its slash.
            path = line.mid(colon + 1 + int(sizeof "name=systemd:") - 1);
        }
    }
    return path;
}

bool isDigits(const QByteArray& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Only the last component of the path is examined, so a process in a group below its application's
// scope gets no identifier here.
std::optional<QString> ProcessIdentifierMapper::identifierFromControlGroups(
    const QByteArray& controlGroups) {
    const std::optional<QByteArray> path = systemdControlGroup(controlGroups);
    if (!path) {
        return std::nullopt;
    }
    return identifierFromScopeName(path->mid(path->lastIndexOf('/') + 1));
}

std::optional<QByteArray> ProcessIdentifierMapper::loginSessionFromControlGroups(
    const QByteArray& controlGroups) {
    const std::optional<QByteArray> path = systemdControlGroup(controlGroups);
    if (!path) {
        return std::nullopt;
    }
    static const QByteArray prefix = "session-";
    static const QByteArray suffix = ".scope";
    // Searched from the root down, and the first match wins:
    // "/user.slice/user-1000.slice/session-3.scope" gives "3". The size check rejects
    // "session-.scope", which would give an empty name.
    for (const QByteArray& part : path->split('/')) {
        if (part.startsWith(prefix) && part.endsWith(suffix) &&
            part.size() > prefix.size() + suffix.size()) {
            return part.mid(prefix.size(), part.size() - prefix.size() - suffix.size());
        }
    }
    return std::nullopt;
}

// Brings the spellings of one display to a single form, so that belongsTo can compare plain bytes:
// ":0.0", "unix:0" and "/tmp/.X11-unix/X0" all become ":0", and "Host:10.0" becomes "host:10".
// Empty text counts as no display.
std::optional<QByteArray> ProcessIdentifierMapper::normalizedDisplay(const QByteArray& display) {
    if (display.isEmpty()) {
        return std::nullopt;
    }
    // The server's own socket named as a path.
    static const QByteArray socketFolder = "/tmp/.X11-unix/X";
    if (display.startsWith(socketFolder) && isDigits(display.mid(socketFolder.size()))) {
        return ':' + display.mid(socketFolder.size());
    }
    // [protocol/]host:number[.screen]
    QByteArray rest = display;
    bool local = false;
    if (rest.startsWith("unix/")) {
        rest = rest.mid(5);
        local = true;
    } else if (rest.startsWith("tcp/") || rest.startsWith("inet/") || rest.startsWith("inet6/")) {
        rest = rest.mid(rest.indexOf('/') + 1);
    }
    // The last colon is the one before the number; a numeric IPv6 host has colons of its own.
    const int colon = rest.lastIndexOf(':');
    if (colon < 0) {
        return display;  // not a display name: equal only to itself
    }
    QByteArray host = rest.left(colon).toLower();
    QByteArray number = rest.mid(colon + 1);
    // The screen is checked, then dropped: ":0.0" and ":0.1" are screens of one server and so the
    // same session.
    if (const int dot = number.indexOf('.'); dot >= 0) {
        if (!isDigits(number.mid(dot + 1))) {
            return display;
        }
        number.truncate(dot);
    }
    if (!isDigits(number)) {
        return display;
    }
    number = QByteArray::number(number.toULongLong());  // ":057" is ":57"
    if (local || host.isEmpty() || host == "unix") {
        return ':' + number;
    }
    return host + ':' + number;
}

DesktopSession ProcessIdentifierMapper::desktopSessionOf(const QByteArray& environment,
                                                         const QByteArray& controlGroups) {
    DesktopSession session;
    // An unset and an empty DISPLAY both leave the display without a value, and belongsTo then
    // goes by the login session.
    if (std::optional<QByteArray> display = ProcessTable::variable(environment, "DISPLAY")) {
        session.display = normalizedDisplay(*display);
    }
    session.loginSession = loginSessionFromControlGroups(controlGroups);
    return session;
}

// A process with a display is judged by that alone, even if its login session differs from ours;
// if we have no display, it is not ours.
bool ProcessIdentifierMapper::belongsTo(const DesktopSession& process, const DesktopSession& ours) {
    if (process.display) {
        return process.display == ours.display;
    }
    // A process started in a login session (ssh, a console) is that session's; ours may have
    // none when the user's service manager started us.
    return !process.loginSession || process.loginSession == ours.loginSession;
}

std::optional<QString> ProcessIdentifierMapper::launchedDesktopEntry(
    const QByteArray& environment, const ApplicationLookup& lookup) {
    if (std::optional<QByteArray> file =
            ProcessTable::variable(environment, "GIO_LAUNCHED_DESKTOP_FILE")) {
        return lookup.identifierForDesktopFile(QFile::decodeName(*file));
    }
    return std::nullopt;
}

// 0 means that no launcher is recorded, and launchOf below treats it so. The limit of nine digits
// keeps the number within a 32-bit pid_t.
pid_t ProcessIdentifierMapper::launchedBy(const QByteArray& environment) {
    const std::optional<QByteArray> value =
        ProcessTable::variable(environment, "GIO_LAUNCHED_DESKTOP_FILE_PID");
    if (!value || !isDigits(*value) || value->size() > 9) {
        return 0;
    }
    return static_cast<pid_t>(value->toLong());
}

// The first source that answers wins: our own launches, the bundle's executable, the launcher's
// variables, then the unit name. A desktop file recorded without a pid beside it is accepted as
// the process's own.
std::optional<QString> ProcessIdentifierMapper::identifierOf(const ProcessFacts& process,
                                                             const Launches& launches,
                                                             const ApplicationLookup& lookup) {
    // The start time must match too, or a process that reused the pid of an ended launch would
    // take over its identifier.
    if (auto it = launches.find(process.pid);
        it != launches.end() && it->second.startTime == process.startTime) {
        return it->second.identifier;
    }
    if (!process.executable.isEmpty()) {
        if (std::optional<QString> id = lookup.identifierForBundleExecutable(process.executable)) {
            return id;
        }
    }
    // The variables are inherited by everything the application starts; only the process the
    // launcher started (its pid recorded beside it) is the application itself.
    if (!ProcessTable::variable(process.environment, "GIO_LAUNCHED_DESKTOP_FILE_PID") ||
        launchedBy(process.environment) == process.pid) {
        if (std::optional<QString> id = launchedDesktopEntry(process.environment, lookup)) {
            return id;
        }
    }
    // A scope's name alone is not enough: it counts only if a desktop entry with that identifier
    // exists.
    if (std::optional<QString> id = identifierFromControlGroups(process.controlGroups);
        id && lookup.hasDesktopEntry(*id)) {
        return id;
    }
    return std::nullopt;
}

// Launches claim their processes first; what is left is grouped by identifier and parentage. If
// leader 100 of application A starts 110 and ends, 110 still carries 100 in its environment, so
// A's instance lives on under pid 100, provided `leaders` holds it.
std::vector<ApplicationInstance> ProcessIdentifierMapper::instances(
    const std::vector<Process>& processes, const std::map<pid_t, QString>& identifiers,
    const std::vector<WindowControl::WindowInfo>& windows, const ApplicationLookup& lookup,
    const std::vector<LaunchLeader>& leaders) {
    std::unordered_map<pid_t, const Process*> byPid;
    std::unordered_map<pid_t, std::vector<pid_t>> children;
    for (const Process& process : processes) {
        byPid.emplace(process.pid, &process);
        children[process.parent].push_back(process.pid);
    }

    // Identifiers of processes that are not listed are dropped, because the byPid.at calls further
    // down rely on each pid in ids being listed.
    std::unordered_map<pid_t, QString> ids;
    for (const auto& [pid, id] : identifiers) {
        if (byPid.count(pid)) {
            ids.emplace(pid, id);
        }
    }

    // The launches, by leader and start time: those given, and the leaders listed now.
    std::map<std::pair<pid_t, std::uint64_t>, LaunchLeader> launches;
    for (const LaunchLeader& leader : leaders) {
        launches.emplace(std::pair(leader.pid, leader.startTime), leader);
    }
    for (const Process& process : processes) {
        if (auto id = ids.find(process.pid); id != ids.end() && process.launchedBy == process.pid) {
            // A leader listed now replaces a given one with the same pid and start time, so its
            // current identifier and session count.
            launches.insert_or_assign(
                std::pair(process.pid, process.startTime),
                LaunchLeader{process.pid, process.startTime, process.session, id->second});
        }
    }
    // The pointers stay valid only while `launches` is left unchanged, and later sets and maps use
    // them as keys.
    std::unordered_map<pid_t, std::vector<const LaunchLeader*>> launchesByPid;
    for (const auto& [key, leader] : launches) {
        launchesByPid[key.first].push_back(&leader);  // in start order
    }

    // What the windows' classes name, for the processes that tell nothing themselves.
    std::unordered_map<pid_t, QString> windowIds;
    std::unordered_set<pid_t> withWindows;
    for (const WindowControl::WindowInfo& window : windows) {
        if (window.pid <= 0 || !byPid.count(window.pid)) {
            continue;
        }
        withWindows.insert(window.pid);
        if (ids.count(window.pid) || windowIds.count(window.pid)) {
            continue;
        }
        // The first window with a recognised class decides for its process; an unrecognised one
        // leaves the question to the next window.
        if (std::optional<QString> id =
                lookup.identifierForWindowClass(window.instanceName, window.className)) {
            windowIds.emplace(window.pid, *id);
        }
    }

    // The launch a process may have inherited: the last one of its leader's pid before it (the
    // pid may have been reused), in the same session.
    auto launchOf = [&](const Process& process) -> const LaunchLeader* {
        if (process.launchedBy <= 0 || process.launchedBy == process.pid) {
            return nullptr;
        }
        const auto found = launchesByPid.find(process.launchedBy);
        if (found == launchesByPid.end()) {
            return nullptr;
        }
        // If pid 500 led launches at times 100 and 900, a process started at 950 gets the second,
        // one started at 400 the first and one started at 50 none. When the session differs, no
        // older launch is tried instead.
        const LaunchLeader* launch = nullptr;
        for (const LaunchLeader* leader : found->second) {
            if (leader->startTime <= process.startTime) {
                launch = leader;
            }
        }
        return launch && launch->session == process.session ? launch : nullptr;
    };
    // Whether the process itself names another application than the launch: by what it tells,
    // or, when the launch shows windows of its own, by its windows' class.
    std::unordered_set<const LaunchLeader*> launchesWithWindows;
    for (const Process& process : processes) {
        const LaunchLeader* launch = launchOf(process);
        // launchOf gives null for a leader, which names itself as its launcher, so its launch is
        // looked up directly.
        if (!launch && ids.count(process.pid) && process.launchedBy == process.pid) {
            const auto leader = launches.find(std::pair(process.pid, process.startTime));
            launch = leader != launches.end() ? &leader->second : nullptr;
        }
        if (!launch) {
            continue;
        }
        // The leader's windows, and those of its programs whose class names the launch's entry;
        // a launcher script has none.
        const auto windowId = windowIds.find(process.pid);
        const bool leads = process.pid == launch->pid && process.startTime == launch->startTime;
        if ((leads && withWindows.count(process.pid)) ||
            (windowId != windowIds.end() && windowId->second == launch->identifier)) {
            launchesWithWindows.insert(launch);
        }
    }
    // A process's own identifier settles the matter. A window class counts against the launch only
    // if the launch shows windows itself, so a program started by a windowless script stays with
    // the launch even when its class names another entry.
    auto namesAnother = [&](const Process& process, const LaunchLeader& launch) {
        if (auto own = ids.find(process.pid); own != ids.end()) {
            return own->second != launch.identifier;
        }
        const auto windowId = windowIds.find(process.pid);
        return windowId != windowIds.end() && windowId->second != launch.identifier &&
               launchesWithWindows.count(&launch) > 0;
    };

    // Which launch each process inherited and stayed with. What another application of the
    // launch started belongs to that one, not to the launch.
    std::map<const LaunchLeader*, std::vector<pid_t>> inheritors;
    std::unordered_set<pid_t> inherited;
    for (const Process& process : processes) {
        const LaunchLeader* launch = launchOf(process);
        if (!launch) {
            continue;
        }
        bool apart = namesAnother(process, *launch);
        const Process* current = &process;
        // Climbs through parents that inherited the same launch. If leader 100 of A starts 110,
        // which names B, and 110 starts 120, which names nothing, then 120 is apart because of
        // 110. The climb stops at the leader, for which launchOf is null, and at a parent younger
        // than its child, whose pid was reused. The step limit ends a circle of parents.
        for (std::size_t steps = 0; !apart && steps < processes.size(); ++steps) {
            const auto parent = byPid.find(current->parent);
            if (parent == byPid.end() || parent->second->launchedBy != process.launchedBy ||
                parent->second->startTime > current->startTime ||
                launchOf(*parent->second) != launch) {
                break;
            }
            current = parent->second;
            apart = namesAnother(*current, *launch);
        }
        if (apart) {
            continue;
        }
        // Changing ids inside the loop does not disturb later climbs: this process was already
        // found not to name another application than this launch.
        ids.insert_or_assign(process.pid, launch->identifier);
        inheritors[launch].push_back(process.pid);
        inherited.insert(process.pid);
    }

    // emplace keeps what is there, so a process that stayed with a launch keeps the launch's
    // identifier whatever its window class says.
    for (const auto& [pid, id] : windowIds) {
        ids.emplace(pid, id);
    }

    std::unordered_set<pid_t> assigned;
    // Adds `root` and the processes under it that belong to the same application and to no
    // other instance.
    auto collect = [&](ApplicationInstance& instance, pid_t root) {
        // `assigned` is shared by all instances: a process belongs to the first one that reaches
        // it, and a root already taken adds nothing.
        std::vector<pid_t> pending{root};
        while (!pending.empty()) {
            const pid_t current = pending.back();
            pending.pop_back();
            if (!assigned.insert(current).second) {
                continue;
            }
            instance.processes.push_back(current);
            if (auto it = children.find(current); it != children.end()) {
                for (pid_t child : it->second) {
                    // A child that inherited a launch is passed over even if the identifier
                    // matches. Its launch collects it, which keeps two launches of one application
                    // apart.
                    if (auto childId = ids.find(child); childId != ids.end() &&
                                                        childId->second == instance.identifier &&
                                                        !inherited.count(child)) {
                        pending.push_back(child);
                    }
                }
            }
        }
    };

    std::vector<ApplicationInstance> result;
    for (const auto& [key, leader] : launches) {
        ApplicationInstance instance;
        // The leader's pid and start time name the instance even after the leader has ended, so it
        // remains the same instance while its inheritors run.
        instance.identifier = leader.identifier;
        instance.pid = leader.pid;
        instance.startTime = leader.startTime;
        const auto alive = byPid.find(leader.pid);
        const bool running = alive != byPid.end() && alive->second->startTime == leader.startTime;
        if (running) {
            collect(instance, leader.pid);
        }
        if (auto members = inheritors.find(&leader); members != inheritors.end()) {
            for (pid_t member : members->second) {
                instance.inheritors.emplace_back(member, byPid.at(member)->startTime);
                collect(instance, member);
            }
        }
        // A remembered leader with nothing left running gives no instance. This check also keeps
        // the begin() + 1 below within range.
        if (instance.processes.empty()) {
            continue;
        }
        // A running leader was collected first and keeps the front place; the rest follow by pid.
        std::sort(instance.processes.begin() + (running ? 1 : 0), instance.processes.end());
        std::sort(instance.inheritors.begin(), instance.inheritors.end());
        result.push_back(std::move(instance));
    }
    for (const auto& [pid, id] : ids) {
        if (assigned.count(pid)) {
            continue;
        }
        const Process& process = *byPid.at(pid);
        // The parent's instance takes this process in. With 10, 11 and 12 each the parent of the
        // next and all of one application, only 10 starts an instance, in whatever order the hash
        // map yields them.
        if (auto parent = ids.find(process.parent); parent != ids.end() && parent->second == id) {
            continue;
        }
        ApplicationInstance instance;
        instance.identifier = id;
        instance.pid = pid;
        instance.startTime = process.startTime;
        collect(instance, pid);
        std::sort(instance.processes.begin() + 1, instance.processes.end());
        result.push_back(std::move(instance));
    }
    // Oldest first, with the pid deciding between equal start times, so the result does not depend
    // on the hash map's order.
    std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
        return a.startTime != b.startTime ? a.startTime < b.startTime : a.pid < b.pid;
    });
    return result;
}

}  // namespace pellora::platform
