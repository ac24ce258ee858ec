#pragma once

#include "platform/Dispatch.h"
#include "platform/Workspace.h"
#include "platform/linux/BundleIndex.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/ProcessIdentifierMapper.h"
#include "platform/linux/ProcessTable.h"

#include <QDBusConnection>
#include <QPointer>

#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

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
// Only what belongs to our desktop session is listed: a process on another X display, or, without
// a display, in another logind session (its control group's session scope), is another session's.
//
// The wake notice follows logind's PrepareForSleep signal. Launch and terminate notices come from
// diffs of the running list, made when the window list changes, when a known instance's process
// ends (its pidfd), at once after our own launches, and on a slow poll for what starts without a
// window. Each look at /proc reads only the processes not seen before; an exec keeps a process's
// /proc entry, so a window's owner outside every instance is read again when the window list
// changes, and the slow poll looks again at the program of each process that tells nothing.
// Watching begins when the first receiver connects to a notice; a launch that asks to come to the
// front is watched until its first window is up, also without a receiver.
class LinuxWorkspace : public Workspace, private ApplicationLookup {
    Q_OBJECT
public:
    // Seconds between two looks at /proc while nothing else tells of a change.
    static constexpr double fallbackPollInterval = 10.0;
    // Seconds a launch that asked to come to the front waits for its first window.
    static constexpr double activationPatience = 60.0;

    // `sleepBus` carries logind's PrepareForSleep signal (the system bus; a test's own bus in
    // tests).
    LinuxWorkspace(const FileLocations& locations, WindowControl& windows, Dispatch& dispatch,
                   QDBusConnection sleepBus = QDBusConnection::systemBus());
    ~LinuxWorkspace() override;

    std::optional<QUrl> urlForApplication(const QString& bundleIdentifier) const override;
    QList<QUrl> installedApplications() const override;
    ApplicationIcon iconForApplication(const QUrl& applicationURL) const override;
    bool openApplication(const QUrl& applicationURL, bool activates,
                         QString* error = nullptr) override;
    bool openURLs(const QList<QUrl>& urls, const QUrl& applicationURL, bool activates) override;
    void activateFileViewerSelecting(const QList<QUrl>& urls) override;
    bool openURL(const QUrl& url) override;
    std::vector<RunningApplicationPtr> runningApplications() override;
    std::vector<RunningApplicationPtr> knownRunningApplications() override;

    // Reads the running list now and sends the notices for what changed since the last time.
    void refreshRunningApplications();
    // How many times the running list was worked out from /proc (for tests).
    int scanCount() const { return scans_; }

    DesktopEntryIndex& desktopEntries() { return desktopEntries_; }
    BundleIndex& bundles() { return bundles_; }

protected:
    void connectNotify(const QMetaMethod& signal) override;

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    using Key = std::pair<pid_t, std::uint64_t>;  // pid and start time
    // Tells when a process ends, through its pidfd.
    struct ExitWatch {
        std::unique_ptr<ProcessHandle> handle;
        std::unique_ptr<QSocketNotifier> notifier;
    };
    struct Known {
        std::shared_ptr<LinuxRunningApplication> application;
        std::map<Key, ExitWatch> exits;  // its leader and what inherited the launch
    };
    struct PendingActivation {
        ScheduledWorkHandle timeout;
        std::unique_ptr<ExitWatch> exit;
    };
    // What a process tells by itself; it does not change while it runs the same executable.
    struct CachedIdentity {
        std::uint64_t startTime = 0;
        QString executable;
        std::optional<QString> identifier;
        bool ours = false;  // on our display, or in our login session
        pid_t launchedBy = 0;
        std::optional<QString> launchedEntry;  // the desktop entry of the launch it inherited
    };

    // ApplicationLookup
    std::optional<QString> identifierForBundleExecutable(const QString& path) const override;
    std::optional<QString> identifierForDesktopFile(const QString& path) const override;
    bool hasDesktopEntry(const QString& identifier) const override;
    std::optional<QString> identifierForWindowClass(const QString& instanceName,
                                                    const QString& className) const override;

    // The instances now. `freshWindows` asks the window list afresh; otherwise the one read
    // since the last change notice serves.
    const std::vector<std::shared_ptr<LinuxRunningApplication>>& scan(bool freshWindows);
    void identify(const ProcessTable::Process& process);
    // Whether a process just identified can change the instances: it names an application,
    // shows a window or may have inherited a launch.
    bool mayJoinAnInstance(const ProcessTable::Process& process) const;
    void rememberOrphanedLaunches();
    std::optional<QString> identifierForApplicationURL(const QUrl& url) const;
    bool launch(const QUrl& applicationURL, const QList<QUrl>& urls, bool activates,
                QString* error = nullptr);
    bool tracking() const { return watching_ || !pendingActivation_.empty(); }
    void startWatching();
    void windowsChanged();
    void scheduleRefresh();
    void schedulePoll();
    // Takes `current` as the known list, watches its processes' ends and, when `announce`,
    // tells what was launched and what terminated since the last time.
    void sendNotices(const std::vector<std::shared_ptr<LinuxRunningApplication>>& current,
                     bool announce);
    void completeActivations(const std::vector<std::shared_ptr<LinuxRunningApplication>>& current);
    std::unique_ptr<ExitWatch> watchExit(const Key& process);
    void watchBundleFolders();
    void forgetIdentities();

    const FileLocations& locations_;
    QPointer<WindowControl> windows_;
    Dispatch& dispatch_;
    DesktopEntryIndex desktopEntries_;
    BundleIndex bundles_;
    QFileSystemWatcher* bundleWatcher_ = nullptr;

    DesktopSession ours_;
    pid_t ourSessionId_ = 0;
    ProcessTable table_;
    ProcessIdentifierMapper::Launches launches_;
    std::unordered_map<pid_t, CachedIdentity> identities_;
    // Leaders of launches, kept while what inherited their launch runs.
    std::map<Key, ProcessIdentifierMapper::LaunchLeader> leaders_;
    std::vector<WindowControl::WindowInfo> windowList_;
    bool windowListStale_ = true;
    std::vector<std::shared_ptr<LinuxRunningApplication>> lastScan_;
    std::unordered_set<pid_t> members_;  // the processes of lastScan_'s instances
    bool scanStale_ = true;
    bool checkExecutables_ = false;  // set by the slow poll for its scan
    int scans_ = 0;

    // Launched with activation and not yet brought to the front: pid and start time, so a pid
    // reused by another process is never activated in its place.
    std::map<Key, PendingActivation> pendingActivation_;
    std::map<Key, Known> known_;
    bool watching_ = false;
    bool refreshQueued_ = false;
    ScheduledWorkHandle poll_;
};

}  // namespace pellora::platform
