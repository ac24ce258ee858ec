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
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMetaMethod>
#include <QSocketNotifier>
#include <QThread>

#include <gio/gdesktopappinfo.h>

#include <unistd.h>

namespace pellora::platform {

namespace {

const Log& log() {
    static const Log instance(QStringLiteral("com.pellora"), QStringLiteral("workspace"));
    return instance;
}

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
    if (sleepBus.isConnected()) {
        sleepBus.connect(QStringLiteral("org.freedesktop.login1"),
                         QStringLiteral("/org/freedesktop/login1"),
                         QStringLiteral("org.freedesktop.login1.Manager"),
                         QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    }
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

LinuxWorkspace::~LinuxWorkspace() {
    if (poll_) {
        poll_->cancel();
    }
}

void LinuxWorkspace::prepareForSleep(bool sleeping) {
    if (!sleeping) {
        Q_EMIT didWake();
    }
}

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

void LinuxWorkspace::forgetIdentities() {
    identities_.clear();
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
    if (QDir::isAbsolutePath(value)) {
        icon.filePath = value;
    } else {
        icon.themeName = value;
    }
    return icon;
}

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

bool LinuxWorkspace::launch(const QUrl& applicationURL, const QList<QUrl>& urls, bool activates) {
    if (!applicationURL.isLocalFile()) {
        log().warning(QStringLiteral("cannot open %1: not a local application")
                          .arg(applicationURL.toDisplayString()));
        return false;
    }
    for (const QUrl& url : urls) {
        // What is not an absolute location could reach the program as an option ("-rf").
        if (url.isRelative() || (url.isLocalFile() && !QDir::isAbsolutePath(url.toLocalFile()))) {
            log().warning(QStringLiteral("cannot open %1: not an absolute location")
                              .arg(url.toDisplayString()));
            return false;
        }
    }
    const QString path = QDir::cleanPath(applicationURL.toLocalFile());
    const std::optional<QString> identifier = identifierForApplicationURL(applicationURL);
    auto started = [this, identifier, activates](pid_t pid) {
        const std::optional<std::uint64_t> start = ProcessTable::startTime(pid);
        if (!start) {
            return;
        }
        if (identifier) {
            launches_[pid] = {*identifier, *start};
            identities_.erase(pid);
        }
        if (activates) {
            pendingActivation_.insert({pid, *start});
        }
    };
    QString error;
    bool ok = false;
    if (isBundleFolder(path)) {
        ok = DesktopLauncher::launchBundle(path, urls, locations_.homeDirectory(), started, &error);
    } else if (isDesktopFile(path)) {
        ok = DesktopLauncher::launchDesktopEntry(path, urls, started, &error);
    } else {
        error = QStringLiteral("not an application: %1").arg(path);
    }
    if (!ok) {
        log().warning(QStringLiteral("launch failed: %1").arg(error));
        return false;
    }
    if (watching_) {
        scheduleRefresh();
    }
    return true;
}

bool LinuxWorkspace::openApplication(const QUrl& applicationURL, bool activates) {
    return launch(applicationURL, {}, activates);
}

bool LinuxWorkspace::openURLs(const QList<QUrl>& urls, const QUrl& applicationURL, bool activates) {
    return launch(applicationURL, urls, activates);
}

void LinuxWorkspace::activateFileViewerSelecting(const QList<QUrl>& urls) {
    if (urls.isEmpty()) {
        return;
    }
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

std::vector<std::shared_ptr<LinuxRunningApplication>> LinuxWorkspace::scan() {
    const std::vector<ProcessTable::Process> table = ProcessTable::list(::getuid());
    std::vector<WindowControl::WindowInfo> windows;
    if (windows_) {
        windows = windows_->windows();
    }

    std::unordered_map<pid_t, CachedIdentity> identities;
    std::vector<ProcessIdentifierMapper::Process> processes;
    std::map<pid_t, QString> identifiers;
    processes.reserve(table.size());
    identities.reserve(table.size());
    for (const ProcessTable::Process& process : table) {
        processes.push_back({process.pid, process.parent, process.startTime});
        // What a process tells by itself does not change while it runs the same executable.
        auto cached = identities_.find(process.pid);
        if (cached == identities_.end() || cached->second.startTime != process.startTime ||
            cached->second.executable != process.executable) {
            ProcessFacts facts;
            facts.pid = process.pid;
            facts.parent = process.parent;
            facts.startTime = process.startTime;
            facts.executable = process.executable;
            facts.environment = ProcessTable::environment(process.pid);
            facts.controlGroups = ProcessTable::controlGroups(process.pid);
            CachedIdentity identity{process.startTime, process.executable,
                                    ProcessIdentifierMapper::identifierOf(facts, launches_, *this)};
            cached = identities_.insert_or_assign(process.pid, std::move(identity)).first;
        }
        if (cached->second.identifier) {
            identifiers.emplace(process.pid, *cached->second.identifier);
        }
        identities.insert(*cached);
    }
    identities_ = std::move(identities);
    for (auto it = launches_.begin(); it != launches_.end();) {
        auto found = identities_.find(it->first);
        it = (found == identities_.end() || found->second.startTime != it->second.startTime)
                 ? launches_.erase(it)
                 : std::next(it);
    }

    std::vector<std::shared_ptr<LinuxRunningApplication>> result;
    for (ApplicationInstance& instance :
         ProcessIdentifierMapper::instances(processes, identifiers, windows, *this)) {
        LinuxRunningApplication::Identity identity;
        identity.bundleIdentifier = instance.identifier;
        identity.pid = instance.pid;
        identity.startTime = instance.startTime;
        identity.processes = std::move(instance.processes);
        result.push_back(std::make_shared<LinuxRunningApplication>(std::move(identity), windows_));
    }
    return result;
}

std::vector<RunningApplicationPtr> LinuxWorkspace::runningApplications() {
    std::vector<RunningApplicationPtr> result;
    for (auto& application : scan()) {
        result.push_back(std::move(application));
    }
    return result;
}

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
    if (windows_) {
        connect(windows_, &WindowControl::windowsChanged, this, &LinuxWorkspace::scheduleRefresh);
    }
    // The first look only sets the baseline: what runs already was not launched now.
    for (auto& application : scan()) {
        const auto key = std::make_pair(application->processIdentifier(), application->startTime());
        Known known;
        known.application = std::move(application);
        known_.emplace(key, std::move(known));
    }
    refreshRunningApplications();
    schedulePoll();
}

void LinuxWorkspace::scheduleRefresh() {
    if (refreshQueued_) {
        return;
    }
    refreshQueued_ = true;
    dispatch_.mainAsync(
        [this] {
            refreshQueued_ = false;
            refreshRunningApplications();
        },
        this);
}

void LinuxWorkspace::schedulePoll() {
    poll_ = dispatch_.mainAfter(
        fallbackPollInterval,
        [this] {
            refreshRunningApplications();
            schedulePoll();
        },
        this);
}

void LinuxWorkspace::refreshRunningApplications() {
    std::map<std::pair<pid_t, std::uint64_t>, Known> current;
    std::vector<RunningApplicationPtr> launched;
    for (auto& application : scan()) {
        const auto key = std::make_pair(application->processIdentifier(), application->startTime());
        Known known;
        if (auto previous = known_.find(key); previous != known_.end()) {
            known = std::move(previous->second);
            known_.erase(previous);
        } else {
            launched.push_back(application);
        }
        known.application = application;
        current.emplace(key, std::move(known));
    }
    std::vector<RunningApplicationPtr> terminated;
    for (auto& [key, known] : known_) {
        terminated.push_back(known.application);
    }
    known_ = std::move(current);

    // A known instance's end is told by its pidfd, without waiting for the poll.
    for (auto& [key, known] : known_) {
        if (known.handle) {
            continue;
        }
        known.handle = std::make_unique<ProcessHandle>(key.first, key.second);
        if (known.handle->isValid()) {
            known.exitNotifier =
                std::make_unique<QSocketNotifier>(known.handle->fd(), QSocketNotifier::Read);
            QSocketNotifier* notifier = known.exitNotifier.get();
            connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
                notifier->setEnabled(false);
                scheduleRefresh();
            });
        }
    }

    for (auto it = pendingActivation_.begin(); it != pendingActivation_.end();) {
        const auto found = known_.find(*it);
        if (found == known_.end()) {
            const bool alive = ProcessTable::startTime(it->first) == it->second;
            it = alive ? std::next(it) : pendingActivation_.erase(it);
        } else if (!found->second.application->hasWindows()) {
            ++it;
        } else {
            // Its first windows are up. Unless it came to the front already, or was hidden
            // meanwhile, ask for it to come to the front now.
            LinuxRunningApplication& application = *found->second.application;
            if (!application.isActive() && !application.hasMinimizedWindows()) {
                application.activate(RunningApplication::Activation::FrontWindow);
            }
            it = pendingActivation_.erase(it);
        }
    }

    for (const RunningApplicationPtr& application : terminated) {
        Q_EMIT didTerminateApplication(application);
    }
    for (const RunningApplicationPtr& application : launched) {
        Q_EMIT didLaunchApplication(application);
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
