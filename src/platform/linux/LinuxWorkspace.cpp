/*
 * Finds installed applications among bundle folders and desktop entries, launches them, and works
 * out which application instances run from the process table, the window list and the launches
 * remembered here. The work centres on scan(), which refreshes those tables and rebuilds its list
 * when something that matters to it has changed. Launches, window changes, process exits and a
 * slow poll lead to refreshRunningApplications(), which turns the difference between two lists
 * into launch and termination signals, then brings freshly launched applications to the front.
 * What is remembered of a process is keyed by, or checked against, its start time as well as its
 * pid, because the system reuses pids.
 */
#include "platform/linux/LinuxWorkspace.h"

#include "platform/Bundle.h"
#include "platform/FileLocations.h"
#include "platform/Log.h"
#include "platform/ServiceContext.h"
#include "platform/WindowControl.h"
#include "platform/linux/DesktopLauncher.h"
#include "platform/linux/LinuxRunningApplication.h"
#include "platform/linux/ProcessHandle.h"
#include "platform/linux/ProcessTable.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMetaMethod>
#include <QSocketNotifier>
#include <QThread>

#include <gio/gdesktopappinfo.h>

#include <algorithm>
#include <set>

#include <unistd.h>

namespace pellora::platform {

namespace {

const Log& log() {
    static const Log instance(QStringLiteral("com.pellora"), QStringLiteral("workspace"));
    return instance;
}

// The suffix test needs a path without a trailing slash, so callers pass it through
// QDir::cleanPath() first: "/Apps/Foo.app/" becomes "/Apps/Foo.app" and matches. A plain file with
// that suffix is no bundle.
bool isBundleFolder(const QString& path) {
    return path.endsWith(QLatin1String(".app")) && QFileInfo(path).isDir();
}

bool isDesktopFile(const QString& path) {
    return path.endsWith(QLatin1String(".desktop")) && QFileInfo(path).isFile();
}

}  // namespace

LinuxWorkspace::LinuxWorkspace(const FileLocations& locations, WindowControl& windows,
                               Dispatch& dispatch, QDBusConnection sleepBus)
    : locations_(locations), windows_(&windows), dispatch_(dispatch), bundles_(locations) {
    // These two values describe our own desktop session. identify() compares each process with
    // them, and scan() leaves out those that belong to another session.
    ours_.display = ProcessIdentifierMapper::normalizedDisplay(qgetenv("DISPLAY"));
    ours_.loginSession = ProcessIdentifierMapper::loginSessionFromControlGroups(
        ProcessTable::controlGroups(::getpid()));
    // This is the kernel's session id of our own process, not the login session above.
    // rememberOrphanedLaunches() and mayJoinAnInstance() use it to tell what a desktop launch
    // started from what a terminal's shell started.
    if (std::optional<ProcessTable::Status> self = ProcessTable::status(::getpid())) {
        ourSessionId_ = self->session;
    }
    connect(&windows, &WindowControl::windowsChanged, this, &LinuxWorkspace::windowsChanged);
    if (sleepBus.isConnected()) {
        sleepBus.connect(QStringLiteral("org.freedesktop.login1"),
                         QStringLiteral("/org/freedesktop/login1"),
                         QStringLiteral("org.freedesktop.login1.Manager"),
                         QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    }
    // Added, changed or removed entries can change which identifier a running process maps to, so
    // what was worked out with the old entries is dropped.
    desktopEntries_.setChangeHandler([this] { forgetIdentities(); });
    // The folder watcher belongs to the main thread, whichever thread asked for the workspace.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        watchBundleFolders();
    } else {
        QMetaObject::invokeMethod(
            app,
            [self = QPointer<LinuxWorkspace>(this)] {
                if (self) {
                    self->watchBundleFolders();
                }
            },
            Qt::QueuedConnection);
    }
}

// Stops the timers that are still waiting. The poll exists once startWatching() has run, so poll_
// may be empty here, while each pending activation was given its timeout when it was added.
LinuxWorkspace::~LinuxWorkspace() {
    if (poll_) {
        poll_->cancel();
    }
    for (auto& [key, pending] : pendingActivation_) {
        pending.timeout->cancel();
    }
}

// The login manager sends this signal twice: with true before the system sleeps and with false
// after it woke. The second alone is passed on.
void LinuxWorkspace::prepareForSleep(bool sleeping) {
    if (!sleeping) {
        Q_EMIT didWake();
    }
}

// Creates the watcher on the first call, then brings its folders in line with those the bundle
// lookup searches. It runs again after every change, since the set of folders may differ by then;
// the bundle cache is invalidated first so that searchedFolders() answers from the new state.
void LinuxWorkspace::watchBundleFolders() {
    if (!bundleWatcher_) {
        bundleWatcher_ = new QFileSystemWatcher(this);
        connect(bundleWatcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
            bundles_.invalidate();
            forgetIdentities();
            watchBundleFolders();
        });
    }
    const QStringList folders = bundles_.searchedFolders();
    const QStringList watched = bundleWatcher_->directories();
    // Compared as sets, so a different order alone does not remove and add every watch again. A
    // watched folder that was deleted drops out of the watcher's own list, which makes the sets
    // differ when it is still searched, and it is added anew.
    if (QSet<QString>(folders.begin(), folders.end()) !=
        QSet<QString>(watched.begin(), watched.end())) {
        if (!watched.isEmpty()) {
            bundleWatcher_->removePaths(watched);
        }
        if (!folders.isEmpty()) {
            bundleWatcher_->addPaths(folders);
        }
    }
}

// Clearing alone would not be enough: without the stale mark, scan() could find nothing changed
// and return its last list. With it, the next scan reaches the rebuild, which identifies every
// process that has no cached identity. No scan is queued here.
void LinuxWorkspace::forgetIdentities() {
    identities_.clear();
    scanStale_ = true;
}

// --- Installed applications ---

std::optional<QUrl> LinuxWorkspace::urlForApplication(const QString& bundleIdentifier) const {
    if (bundleIdentifier.isEmpty()) {
        return std::nullopt;
    }
    if (std::optional<QString> bundle = bundles_.find(bundleIdentifier)) {
        return QUrl::fromLocalFile(*bundle);
    }
    if (std::optional<DesktopEntry> entry = desktopEntries_.find(bundleIdentifier)) {
        return QUrl::fromLocalFile(entry->path);
    }
    return std::nullopt;
}

// Bundle folders come first, in the unspecified order of the hash, then the desktop entries.
// Entries marked noDisplay are left out of this list, though urlForApplication() makes no such
// test.
QList<QUrl> LinuxWorkspace::installedApplications() const {
    // A bundle folder wins over a desktop entry of the same identifier, as in the lookups.
    const QHash<QString, QString> bundles = bundles_.bundleFolders();
    QList<QUrl> urls;
    for (auto it = bundles.constBegin(); it != bundles.constEnd(); ++it) {
        urls.append(QUrl::fromLocalFile(it.value()));
    }
    for (const DesktopEntry& entry : desktopEntries_.entries()) {
        if (!entry.noDisplay && !bundles.contains(entry.identifier)) {
            urls.append(QUrl::fromLocalFile(entry.path));
        }
    }
    return urls;
}

// Fills at most one of the two fields: filePath for an icon that is a file, themeName for one to
// look up in the icon theme. Both stay empty when the URL is not local or the bundle names no
// icon.
ApplicationIcon LinuxWorkspace::iconForApplication(const QUrl& applicationURL) const {
    ApplicationIcon icon;
    if (!applicationURL.isLocalFile()) {
        return icon;
    }
    const QString path = QDir::cleanPath(applicationURL.toLocalFile());
    if (isBundleFolder(path)) {
        const std::optional<Bundle> bundle = Bundle::open(path);
        const std::optional<PropertyList> value =
            bundle ? bundle->object(QStringLiteral("CFBundleIconFile")) : std::nullopt;
        const std::optional<QString> name = value ? value->toString() : std::nullopt;
        if (!name || name->isEmpty()) {
            return icon;
        }
        // The name may come with or without its extension. "AppIcon" is tried as it stands, then
        // as icns, png and svg until one is found; "AppIcon.icns" has a suffix already, so it is
        // tried just once.
        std::optional<QUrl> file = bundle->url(*name, {});
        for (const char* extension : {"icns", "png", "svg"}) {
            if (!file && QFileInfo(*name).suffix().isEmpty()) {
                file = bundle->url(*name, QString::fromLatin1(extension));
            }
        }
        if (file) {
            icon.filePath = file->toLocalFile();
        }
        return icon;
    }
    QString value;
    // Known entries answer from the cache; another desktop file is read through GIO. Its Icon key
    // may be absent: the null text then becomes an empty string, and g_free() accepts null. Both
    // the text and the info object are ours to release.
    if (std::optional<DesktopEntry> entry = desktopEntries_.findByPath(path)) {
        value = entry->icon;
    } else if (isDesktopFile(path)) {
        if (GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(QFile::encodeName(path))) {
            gchar* text = g_desktop_app_info_get_string(info, "Icon");
            value = QString::fromUtf8(text);
            g_free(text);
            g_object_unref(info);
        }
    }
    value = value.trimmed();
    // The Icon key holds either a path or a theme name: "/opt/tool/icon.png" goes to filePath,
    // "text-editor" to themeName. An empty value is not absolute, so it leaves both fields empty.
    if (QDir::isAbsolutePath(value)) {
        icon.filePath = value;
    } else {
        icon.themeName = value;
    }
    return icon;
}

// A desktop file that desktopEntries_ does not know has no identifier here. launch() can still
// start it, but then records no launch and no leader for it.
std::optional<QString> LinuxWorkspace::identifierForApplicationURL(const QUrl& url) const {
    const QString path = QDir::cleanPath(url.toLocalFile());
    if (isBundleFolder(path)) {
        return bundles_.identifierForBundle(path);
    }
    if (std::optional<DesktopEntry> entry = desktopEntries_.findByPath(path)) {
        return entry->identifier;
    }
    return std::nullopt;
}

// --- Launching ---

bool LinuxWorkspace::launch(const QUrl& applicationURL, const QList<QUrl>& urls, bool activates,
                            QString* error) {
    // Logs the reason and returns false, so each refusal is one return statement. The caller may
    // pass no error string.
    auto refuse = [error](const QString& reason) {
        log().warning(reason);
        if (error) {
            *error = reason;
        }
        return false;
    };
    if (!applicationURL.isLocalFile()) {
        return refuse(QStringLiteral("cannot open %1: not a local application")
                          .arg(applicationURL.toDisplayString()));
    }
    for (const QUrl& url : urls) {
        // What is not an absolute location could reach the program as an option ("-rf").
        if (url.isRelative() || (url.isLocalFile() && !QDir::isAbsolutePath(url.toLocalFile()))) {
            return refuse(QStringLiteral("cannot open %1: not an absolute location")
                              .arg(url.toDisplayString()));
        }
    }
    const QString path = QDir::cleanPath(applicationURL.toLocalFile());
    const std::optional<QString> identifier = identifierForApplicationURL(applicationURL);
    // The launcher calls this with the pid it started. The start time is read at once, because the
    // pid alone could later mean another process; when the status cannot be read, nothing is
    // recorded.
    auto started = [this, identifier, activates](pid_t pid) {
        // A launcher script may have ended already: what it started still carries its launch.
        const std::optional<ProcessTable::Status> status = ProcessTable::status(pid);
        if (!status) {
            return;
        }
        const Key key{pid, status->startTime};
        if (identifier) {
            // The leader is remembered now rather than at the next scan, since it may end before
            // that and its children would then have no launch to belong to. The cached identity is
            // erased because a scan may have read the process before launches_ knew it.
            launches_[pid] = {*identifier, status->startTime};
            leaders_[key] = {pid, status->startTime, status->session, *identifier};
            identities_.erase(pid);
            scanStale_ = true;
        }
        // An entry waits here until completeActivations() settles it or the timeout drops it, in
        // which case the application is not brought forward. The exit watch causes a refresh when
        // the process ends, and is null if it could not be set up.
        if (activates && !pendingActivation_.count(key)) {
            PendingActivation pending;
            pending.timeout = dispatch_.mainAfterCoarse(
                activationPatience, [this, key] { pendingActivation_.erase(key); }, this);
            pending.exit = watchExit(key);
            pendingActivation_.emplace(key, std::move(pending));
        }
    };
    QString reason;
    bool ok = false;
    if (isBundleFolder(path)) {
        ok =
            DesktopLauncher::launchBundle(path, urls, locations_.homeDirectory(), started, &reason);
    } else if (isDesktopFile(path)) {
        ok = DesktopLauncher::launchDesktopEntry(path, urls, started, &reason);
    } else {
        reason = QStringLiteral("not an application: %1").arg(path);
    }
    if (!ok) {
        log().warning(QStringLiteral("launch failed: %1").arg(reason));
        if (error) {
            *error = reason;
        }
        return false;
    }
    // Looks soon for the new process instead of leaving it to the next poll.
    if (tracking()) {
        scheduleRefresh();
    }
    return true;
}

bool LinuxWorkspace::openApplication(const QUrl& applicationURL, bool activates, QString* error) {
    return launch(applicationURL, {}, activates, error);
}

bool LinuxWorkspace::openURLs(const QList<QUrl>& urls, const QUrl& applicationURL, bool activates) {
    return launch(applicationURL, urls, activates);
}

bool LinuxWorkspace::openURL(const QUrl& url) {
    if (!url.isValid() || url.scheme().isEmpty()) {
        return false;
    }
    // Only the scheme's own handler: a generic opener may give unknown schemes to a browser.
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(url.scheme().toUtf8().constData());
    if (!handler) {
        return false;
    }
    // A handler that does not come from a desktop file gives no file name, and the URL is then
    // refused. The file name belongs to the handler, so the handler is released after launch() has
    // used it. Going through launch() makes this start tracked and activated like the others.
    const char* file = G_IS_DESKTOP_APP_INFO(handler)
                           ? g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(handler))
                           : nullptr;
    const bool ok = file && launch(QUrl::fromLocalFile(QFile::decodeName(file)), {url}, true);
    g_object_unref(handler);
    return ok;
}

void LinuxWorkspace::activateFileViewerSelecting(const QList<QUrl>& urls) {
    if (urls.isEmpty()) {
        return;
    }
    // The fallback opens each parent folder once: for /a/x, /a/y and /b/z it opens /a and /b. URLs
    // that are not local are skipped. The list is captured by value because the reply that calls
    // this may arrive after the method has returned.
    auto openFolders = [urls] {
        QSet<QString> opened;
        for (const QUrl& url : urls) {
            const QString folder = QFileInfo(url.toLocalFile()).absolutePath();
            if (url.isLocalFile() && !opened.contains(folder)) {
                opened.insert(folder);
                QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
            }
        }
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolders();
        return;
    }
    QStringList uris;
    for (const QUrl& url : urls) {
        uris.append(QString::fromUtf8(url.toEncoded()));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    // The call does not wait for the file manager. An error reply, such as when no file manager
    // offers this service, leads to the fallback. The watcher deletes itself after the reply, or
    // goes with the workspace if none came.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [openFolders](QDBusPendingCallWatcher* finished) {
                if (finished->isError()) {
                    openFolders();
                }
                finished->deleteLater();
            });
}

// --- Running applications ---

std::optional<QString> LinuxWorkspace::identifierForBundleExecutable(const QString& path) const {
    return bundles_.identifierForExecutable(path);
}

std::optional<QString> LinuxWorkspace::identifierForDesktopFile(const QString& path) const {
    if (std::optional<DesktopEntry> entry = desktopEntries_.findByPath(path)) {
        return entry->identifier;
    }
    return std::nullopt;
}

bool LinuxWorkspace::hasDesktopEntry(const QString& identifier) const {
    return desktopEntries_.find(identifier).has_value();
}

std::optional<QString> LinuxWorkspace::identifierForWindowClass(const QString& instanceName,
                                                                const QString& className) const {
    return desktopEntries_.identifierForWindowClass(instanceName, className);
}

// Reads what a process tells of itself and caches the conclusions, replacing an earlier entry of
// the same pid. The start time and executable are kept beside them so that scan() can tell when
// the entry describes a former owner of the pid or the program before an exec.
void LinuxWorkspace::identify(const ProcessTable::Process& process) {
    ProcessFacts facts;
    facts.pid = process.pid;
    facts.parent = process.parent;
    facts.startTime = process.startTime;
    facts.executable = process.executable;
    facts.environment = ProcessTable::environment(process.pid);
    facts.controlGroups = ProcessTable::controlGroups(process.pid);
    CachedIdentity identity;
    identity.startTime = process.startTime;
    identity.executable = process.executable;
    identity.identifier = ProcessIdentifierMapper::identifierOf(facts, launches_, *this);
    identity.ours = ProcessIdentifierMapper::belongsTo(
        ProcessIdentifierMapper::desktopSessionOf(facts.environment, facts.controlGroups), ours_);
    identity.launchedBy = ProcessIdentifierMapper::launchedBy(facts.environment);
    // The entry is looked up just for a process that inherited its launch: pid 120 launched by 100
    // gets one, pid 100 launched by itself does not. rememberOrphanedLaunches() needs it to name
    // the application after the leader is gone.
    if (identity.launchedBy > 0 && identity.launchedBy != process.pid) {
        identity.launchedEntry =
            ProcessIdentifierMapper::launchedDesktopEntry(facts.environment, *this);
    }
    identities_.insert_or_assign(process.pid, std::move(identity));
}

// A process whose launch's leader ended before it was ever seen: when it runs in our own
// session, as what we or the desktop's launcher start does (a terminal's shell has a session of
// its own), its launch is remembered from it, the oldest such process standing for the leader.
void LinuxWorkspace::rememberOrphanedLaunches() {
    const auto& processes = table_.processes();
    std::map<pid_t, std::pair<std::uint64_t, QString>> orphans;
    for (const auto& [pid, identity] : identities_) {
        const pid_t leader = identity.launchedBy;
        if (!identity.ours || !identity.launchedEntry || leader <= 0 || leader == pid ||
            processes.count(leader)) {
            continue;
        }
        const auto process = processes.find(pid);
        if (process == processes.end() || process->second.session != ourSessionId_) {
            continue;
        }
        const auto known = leaders_.lower_bound({leader, 0});
        // Keys sort by pid, then start time, so lower_bound() gives the earliest remembered leader
        // with this pid. With a process started at 5200, a leader from 5000 already accounts for
        // it. One from 6000 is a later use of the pid, and so are any that follow it, so the
        // process still counts as an orphan.
        if (known != leaders_.end() && known->first.first == leader &&
            known->first.second <= process->second.startTime) {
            continue;
        }
        const std::uint64_t start = process->second.startTime;
        // Of several orphans of one launch the oldest is kept: after a first one from 5200,
        // another from 5100 takes its place.
        auto [slot, added] = orphans.try_emplace(leader, start, *identity.launchedEntry);
        if (!added && start < slot->second.first) {
            slot->second = {start, *identity.launchedEntry};
        }
    }
    // The key joins the ended leader's pid with the start time of its oldest orphan, as the
    // leader's own start time is not known. The entry therefore matches no process in the table.
    for (const auto& [leader, found] : orphans) {
        leaders_.emplace(Key{leader, found.first},
                         ProcessIdentifierMapper::LaunchLeader{leader, found.first, ourSessionId_,
                                                               found.second});
    }
}

// Tells whether a new process is worth a rebuild of the instances. It must have been identified
// before, as at() throws for an unknown pid. A command typed in a terminal usually has no
// identifier, no window and no launch remembered for its session, so it costs no rebuild.
bool LinuxWorkspace::mayJoinAnInstance(const ProcessTable::Process& process) const {
    const CachedIdentity& identity = identities_.at(process.pid);
    if (!identity.ours) {
        return false;
    }
    if (identity.identifier) {
        return true;
    }
    const bool hasWindow =
        std::any_of(windowList_.begin(), windowList_.end(),
                    [&](const WindowControl::WindowInfo& w) { return w.pid == process.pid; });
    if (hasWindow) {
        return true;
    }
    const pid_t leader = identity.launchedBy;
    if (leader <= 0 || leader == process.pid) {
        return false;
    }
    // One pid may stand for several remembered leaders with different start times, so all of them
    // are tried. The session must match: a shell inside a launched terminal inherits the launch
    // but has a session of its own.
    for (auto it = leaders_.lower_bound({leader, 0});
         it != leaders_.end() && it->first.first == leader; ++it) {
        if (it->second.session == process.session) {
            return true;
        }
    }
    // An orphan of a launch not seen (see rememberOrphanedLaunches).
    return identity.launchedEntry && process.session == ourSessionId_;
}

namespace {

// Equal means the same windows in the same order, with the same owner and class names. Lists of
// different length are unequal. Other changes to a window cause no rebuild, since an instance
// looks its windows up afresh when asked.
bool sameWindows(const std::vector<WindowControl::WindowInfo>& a,
                 const std::vector<WindowControl::WindowInfo>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.window == y.window && x.pid == y.pid && x.instanceName == y.instanceName &&
               x.className == y.className;
    });
}

}  // namespace

// Returns a reference to lastScan_, whose contents the next rebuild replaces. With freshWindows
// the window list is read even if no change was reported; otherwise it is read only after
// windowsChanged() marked it stale.
const std::vector<std::shared_ptr<LinuxRunningApplication>>& LinuxWorkspace::scan(
    bool freshWindows) {
    ++scans_;
    bool changed = scanStale_;
    if (freshWindows || windowListStale_) {
        std::vector<WindowControl::WindowInfo> windows;
        if (windows_) {
            windows = windows_->windows();
        }
        windowListStale_ = false;
        if (!sameWindows(windows, windowList_)) {
            windowList_ = std::move(windows);
            changed = true;
            // A window's owner that belongs to no instance may have run another program since
            // it was read (a wrapper's late exec): it is read again.
            for (const WindowControl::WindowInfo& window : windowList_) {
                if (window.pid > 0 && !members_.count(window.pid)) {
                    table_.recheck(window.pid);
                }
            }
        }
    }
    ProcessTable::Changes changes = table_.update(::getuid());
    if (checkExecutables_) {
        // The slow poll's cheap look at the programs of what tells nothing of itself.
        checkExecutables_ = false;
        std::vector<pid_t> unknown;
        for (const auto& [pid, identity] : identities_) {
            if (identity.ours && !identity.identifier && !members_.count(pid)) {
                unknown.push_back(pid);
            }
        }
        // Processes found to run another program are handled like new ones, so they are identified
        // again and may cause a rebuild.
        const ProcessTable::Changes execs = table_.checkExecutables(unknown);
        changes.added.insert(changes.added.end(), execs.added.begin(), execs.added.end());
    }
    // Removals come before additions, so a pid that appears in both lists ends with the identity
    // of its new process.
    for (pid_t pid : changes.removed) {
        identities_.erase(pid);
    }
    const auto& table = table_.processes();
    // New processes are told apart now; the instances are worked out again only when one of
    // them, or one that ended, can make a difference to them.
    for (pid_t pid : changes.added) {
        if (const auto process = table.find(pid); process != table.end()) {
            identify(process->second);
            changed = changed || mayJoinAnInstance(process->second);
        }
    }
    // members_ still describes the previous list here, which is what matters: the end of a process
    // that was in no instance changes nothing.
    for (pid_t pid : changes.removed) {
        changed = changed || members_.count(pid) > 0;
    }
    if (!changed) {
        return lastScan_;
    }
    scanStale_ = false;

    std::vector<ProcessIdentifierMapper::Process> processes;
    std::map<pid_t, QString> identifiers;
    processes.reserve(table.size());
    for (const auto& [pid, process] : table) {
        // An entry is missing after forgetIdentities(), and outdated when the pid was reused or
        // the process ran another program. In each case it is read again before use.
        auto cached = identities_.find(pid);
        if (cached == identities_.end() || cached->second.startTime != process.startTime ||
            cached->second.executable != process.executable) {
            identify(process);
            cached = identities_.find(pid);
        }
        const CachedIdentity& identity = cached->second;
        if (!identity.ours) {
            continue;  // another desktop session's: neither listed nor signalled
        }
        processes.push_back(
            {pid, process.parent, process.startTime, process.session, identity.launchedBy});
        if (identity.identifier) {
            identifiers.emplace(pid, *identity.identifier);
            // A process whose environment names itself as launched leads its launch. It is
            // remembered so that the processes which inherited the launch still find their
            // application after it ended, and assigned anew so that the latest identifier replaces
            // an older one.
            if (identity.launchedBy == pid) {
                leaders_.insert_or_assign(
                    Key{pid, process.startTime},
                    ProcessIdentifierMapper::LaunchLeader{pid, process.startTime, process.session,
                                                          *identity.identifier});
            }
        }
    }
    // Drops launches whose process is gone or whose pid has passed on: one recorded for pid 100
    // started at 5000 goes when the table shows 100 started at 9000.
    for (auto it = launches_.begin(); it != launches_.end();) {
        auto found = table.find(it->first);
        it = (found == table.end() || found->second.startTime != it->second.startTime)
                 ? launches_.erase(it)
                 : std::next(it);
    }
    // Needs the identities completed by the loop above, and must run before the leaders are copied
    // below, or the launches found here would miss this scan.
    rememberOrphanedLaunches();

    std::vector<ProcessIdentifierMapper::LaunchLeader> leaders;
    leaders.reserve(leaders_.size());
    for (const auto& [key, leader] : leaders_) {
        leaders.push_back(leader);
    }
    std::vector<ApplicationInstance> instances =
        ProcessIdentifierMapper::instances(processes, identifiers, windowList_, *this, leaders);

    // A launch is remembered while its leader or what inherited it runs.
    std::set<Key> running;
    for (const ApplicationInstance& instance : instances) {
        running.insert({instance.pid, instance.startTime});
    }
    for (auto it = leaders_.begin(); it != leaders_.end();) {
        const auto alive = table.find(it->first.first);
        const bool leaderRuns = alive != table.end() && alive->second.startTime == it->first.second;
        // An entry made for an ended leader has no process of its own in the table, so it lasts
        // just as long as some instance goes by its key.
        it = leaderRuns || running.count(it->first) ? std::next(it) : leaders_.erase(it);
    }

    lastScan_.clear();
    members_.clear();
    for (ApplicationInstance& instance : instances) {
        // The members are recorded before the vectors are moved out below. The instance's pid is
        // added separately because a leader that ended is no longer among its processes.
        members_.insert(instance.pid);
        members_.insert(instance.processes.begin(), instance.processes.end());
        LinuxRunningApplication::Identity identity;
        identity.bundleIdentifier = instance.identifier;
        identity.pid = instance.pid;
        identity.startTime = instance.startTime;
        identity.processes = std::move(instance.processes);
        identity.inheritors = std::move(instance.inheritors);
        // Each rebuild makes new objects, so instances must be compared by pid and start time
        // across scans, not by pointer.
        lastScan_.push_back(
            std::make_shared<LinuxRunningApplication>(std::move(identity), windows_));
    }
    return lastScan_;
}

std::vector<RunningApplicationPtr> LinuxWorkspace::runningApplications() {
    const auto& current = scan(true);
    if (watching_) {
        // Seen here first: the notices follow on the next turn.
        bool differs = current.size() != known_.size();
        // With equal sizes, one unknown key is enough to show a difference: known A and B against
        // current A and C have two each, but C is missing from known_.
        for (const auto& application : current) {
            differs = differs ||
                      !known_.count({application->processIdentifier(), application->startTime()});
        }
        if (differs) {
            scheduleRefresh();
        }
    }
    return {current.begin(), current.end()};
}

// While watching, this answers from what the last notices were based on, without a scan, so it
// agrees with the signals sent. The map is ordered by pid, hence the sort: oldest first, with the
// pid deciding between equal start times.
std::vector<RunningApplicationPtr> LinuxWorkspace::knownRunningApplications() {
    if (!watching_) {
        return runningApplications();
    }
    std::vector<std::shared_ptr<LinuxRunningApplication>> list;
    list.reserve(known_.size());
    for (const auto& [key, known] : known_) {
        list.push_back(known.application);
    }
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a->startTime() != b->startTime() ? a->startTime() < b->startTime()
                                                : a->processIdentifier() < b->processIdentifier();
    });
    return {list.begin(), list.end()};
}

// Qt calls this when something connects to a signal. Watching, and with it the poll, starts with
// the first listener for launches or terminations, so a workspace nobody listens to does not poll.
void LinuxWorkspace::connectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&Workspace::didLaunchApplication) ||
        signal == QMetaMethod::fromSignal(&Workspace::didTerminateApplication)) {
        startWatching();
    }
}

void LinuxWorkspace::startWatching() {
    if (watching_) {
        return;
    }
    watching_ = true;
    // The first look only sets the baseline: what runs already was not launched now.
    known_.clear();
    sendNotices(scan(false), false);
    schedulePoll();
}

// Only marks the list; the next scan reads it. A burst of changes thus costs one reading.
void LinuxWorkspace::windowsChanged() {
    windowListStale_ = true;
    if (tracking()) {
        scheduleRefresh();
    }
}

void LinuxWorkspace::scheduleRefresh() {
    if (refreshQueued_) {
        return;
    }
    // The flag merges requests: three window changes before the next turn cause one refresh. It is
    // cleared before the refresh runs, so that an event arriving during it queues another.
    refreshQueued_ = true;
    dispatch_.mainAsync(
        [this] {
            refreshQueued_ = false;
            refreshRunningApplications();
        },
        this);
}

// The timer fires once, so it is set again after each refresh. An exec keeps the pid and the start
// time, which is why this path also asks scan() to compare the executables of processes it could
// not identify.
void LinuxWorkspace::schedulePoll() {
    poll_ = dispatch_.mainAfterCoarse(
        fallbackPollInterval,
        [this] {
            checkExecutables_ = true;
            refreshRunningApplications();
            schedulePoll();
        },
        this);
}

// A pidfd becomes readable when its process ends, which the notifier reports. Returns null when no
// valid handle can be had, and callers then rely on later refreshes. Destroying the watch ends it.
std::unique_ptr<LinuxWorkspace::ExitWatch> LinuxWorkspace::watchExit(const Key& process) {
    auto watch = std::make_unique<ExitWatch>();
    watch->handle = std::make_unique<ProcessHandle>(process.first, process.second);
    if (!watch->handle->isValid()) {
        return nullptr;
    }
    watch->notifier = std::make_unique<QSocketNotifier>(watch->handle->fd(), QSocketNotifier::Read);
    QSocketNotifier* notifier = watch->notifier.get();
    const pid_t pid = process.first;
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier, pid] {
        // The pidfd stays readable after the exit, so an enabled notifier would fire again on
        // every turn of the event loop.
        notifier->setEnabled(false);
        // It may linger unreaped in /proc: the next look reads it again.
        table_.recheck(pid);
        scheduleRefresh();
    });
    return watch;
}

void LinuxWorkspace::refreshRunningApplications() {
    const auto& current = scan(false);
    if (watching_) {
        sendNotices(current, true);
    } else {
        known_.clear();
    }
    completeActivations(current);
}

// Compares by taking matches out of known_. With A and B known and B and C current, B moves over
// with its exit watches, C counts as launched, and A, left behind, as terminated. known_ is
// replaced before any signal goes out, so a listener that asks for the known applications gets the
// new list.
void LinuxWorkspace::sendNotices(
    const std::vector<std::shared_ptr<LinuxRunningApplication>>& current, bool announce) {
    std::map<Key, Known> now;
    std::vector<RunningApplicationPtr> launched;
    for (const auto& application : current) {
        const Key key{application->processIdentifier(), application->startTime()};
        Known known;
        if (auto previous = known_.find(key); previous != known_.end()) {
            known = std::move(previous->second);
            known_.erase(previous);
        } else {
            launched.push_back(application);
        }
        known.application = application;
        now.emplace(key, std::move(known));
    }
    std::vector<RunningApplicationPtr> terminated;
    for (auto& [key, known] : known_) {
        terminated.push_back(known.application);
    }
    known_ = std::move(now);

    // A known instance's end is told by its pidfds, without waiting for the poll.
    for (auto& [key, known] : known_) {
        std::map<Key, ExitWatch> exits;
        std::vector<Key> wanted{key};
        for (const auto& inheritor : known.application->inheritors()) {
            wanted.push_back(inheritor);
        }
        // An instance with leader 100 and inheritors 120 and 130 wants three watches. Those it has
        // are kept, missing ones are tried again, and those for processes no longer wanted are
        // dropped with the old map.
        for (const Key& process : wanted) {
            if (auto watched = known.exits.find(process); watched != known.exits.end()) {
                exits.emplace(process, std::move(watched->second));
            } else if (std::unique_ptr<ExitWatch> watch = watchExit(process)) {
                exits.emplace(process, std::move(*watch));
            }
        }
        known.exits = std::move(exits);
    }

    if (!announce) {
        return;
    }
    // Another start of this very program hands over to it and ends, as a command-line forwarder
    // does: the host system runs no second copy of a running application for those, so they
    // are no launch to tell of.
    const std::optional<QString> own = Bundle::main().bundleIdentifier();
    const auto handsOver = [&](const RunningApplicationPtr& application) {
        return own && application->bundleIdentifier() == own &&
               application->processIdentifier() != ::getpid();
    };
    // Ends are told before starts, so an application that was restarted between two scans is
    // reported as terminated first and launched second.
    for (const RunningApplicationPtr& application : terminated) {
        if (!handsOver(application)) {
            Q_EMIT didTerminateApplication(application);
        }
    }
    for (const RunningApplicationPtr& application : launched) {
        if (!handsOver(application)) {
            Q_EMIT didLaunchApplication(application);
        }
    }
}

void LinuxWorkspace::completeActivations(
    const std::vector<std::shared_ptr<LinuxRunningApplication>>& current) {
    for (auto it = pendingActivation_.begin(); it != pendingActivation_.end();) {
        const auto found = std::find_if(current.begin(), current.end(), [&](const auto& app) {
            return app->processIdentifier() == it->first.first &&
                   app->startTime() == it->first.second;
        });
        bool done = false;
        if (found == current.end()) {
            // The process may be alive without being listed as an instance yet, so its absence
            // alone does not end the wait. The entry goes when the pid no longer has the recorded
            // start time, that is, when the process ended or the pid was reused.
            done = ProcessTable::startTime(it->first.first) != it->first.second;
        } else if ((*found)->hasWindows()) {
            // Its first windows are up. Unless it came to the front already, or was hidden
            // meanwhile, ask for it to come to the front now.
            LinuxRunningApplication& application = **found;
            if (!application.isActive() && !application.hasMinimizedWindows()) {
                application.activate(RunningApplication::Activation::FrontWindow);
            }
            // Once windows are up the request is settled, whether or not activation was needed, so
            // a later window does not pull the application forward again. An instance still
            // without windows keeps waiting.
            done = true;
        }
        if (done) {
            it->second.timeout->cancel();
            it = pendingActivation_.erase(it);
        } else {
            ++it;
        }
    }
}

Workspace& Workspace::shared() {
    return ServiceContext::current().get<Workspace>();
}

std::unique_ptr<Workspace> Workspace::create(ServiceContext& context) {
    return std::make_unique<LinuxWorkspace>(context.get<FileLocations>(),
                                            context.get<WindowControl>(), context.get<Dispatch>());
}

}  // namespace pellora::platform
