#pragma once

#include "platform/Dispatch.h"
#include "platform/Workspace.h"
#include "platform/linux/BundleIndex.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/ProcessIdentifierMapper.h"

#include <QDBusConnection>
#include <QPointer>

#include <map>
#include <memory>
#include <set>
#include <unordered_map>

class QFileSystemWatcher;
class QSocketNotifier;

namespace pellora::platform {

class FileLocations;
class LinuxRunningApplication;
class ProcessHandle;
class WindowControl;

// The workspace of a Linux desktop: desktop entries through GIO, bundle folders in
// ~/Applications, running processes from /proc mapped to application identifiers, their windows
// through WindowControl.
//
// The wake notice follows logind's PrepareForSleep signal. Launch and terminate notices come from
// diffs of the running list, made when the window list changes, when a known instance's process
// ends (its pidfd), after our own launches, and on a slow poll for whatever starts without a
// window. Watching begins when the first receiver connects to a notice.
class LinuxWorkspace : public Workspace, private ApplicationLookup {
    Q_OBJECT
public:
    // Seconds between two looks at /proc while nothing else tells of a change.
    static constexpr double fallbackPollInterval = 3.0;

    // `sleepBus` carries logind's PrepareForSleep signal (the system bus; a test's own bus in
    // tests).
    LinuxWorkspace(const FileLocations& locations, WindowControl& windows, Dispatch& dispatch,
                   QDBusConnection sleepBus = QDBusConnection::systemBus());
    ~LinuxWorkspace() override;

    std::optional<QUrl> urlForApplication(const QString& bundleIdentifier) const override;
    ApplicationIcon iconForApplication(const QUrl& applicationURL) const override;
    bool openApplication(const QUrl& applicationURL, bool activates) override;
    bool openURLs(const QList<QUrl>& urls, const QUrl& applicationURL, bool activates) override;
    void activateFileViewerSelecting(const QList<QUrl>& urls) override;
    std::vector<RunningApplicationPtr> runningApplications() override;

    // Reads the running list now and sends the notices for what changed since the last time.
    void refreshRunningApplications();

    DesktopEntryIndex& desktopEntries() { return desktopEntries_; }
    BundleIndex& bundles() { return bundles_; }

protected:
    void connectNotify(const QMetaMethod& signal) override;

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    struct Known {
        std::shared_ptr<LinuxRunningApplication> application;
        std::unique_ptr<ProcessHandle> handle;
        std::unique_ptr<QSocketNotifier> exitNotifier;
    };
    struct CachedIdentity {
        std::uint64_t startTime = 0;
        QString executable;
        std::optional<QString> identifier;
    };

    // ApplicationLookup
    std::optional<QString> identifierForBundleExecutable(const QString& path) const override;
    std::optional<QString> identifierForDesktopFile(const QString& path) const override;
    bool hasDesktopEntry(const QString& identifier) const override;
    std::optional<QString> identifierForWindowClass(const QString& instanceName,
                                                    const QString& className) const override;

    std::vector<std::shared_ptr<LinuxRunningApplication>> scan();
    std::optional<QString> identifierForApplicationURL(const QUrl& url) const;
    bool launch(const QUrl& applicationURL, const QList<QUrl>& urls, bool activates);
    void startWatching();
    void scheduleRefresh();
    void schedulePoll();
    void watchBundleFolders();
    void forgetIdentities();

    const FileLocations& locations_;
    QPointer<WindowControl> windows_;
    Dispatch& dispatch_;
    DesktopEntryIndex desktopEntries_;
    BundleIndex bundles_;
    QFileSystemWatcher* bundleWatcher_ = nullptr;

    ProcessIdentifierMapper::Launches launches_;
    std::unordered_map<pid_t, CachedIdentity> identities_;
    // Launched with activation and not yet brought to the front: pid and start time, so a pid
    // reused by another process is never activated in its place.
    std::set<std::pair<pid_t, std::uint64_t>> pendingActivation_;
    std::map<std::pair<pid_t, std::uint64_t>, Known> known_;
    bool watching_ = false;
    bool refreshQueued_ = false;
    ScheduledWorkHandle poll_;
};

}  // namespace pellora::platform
