#pragma once

#include "platform/PropertyList.h"
#include "platform/RunningApplication.h"
#include "standalone/GroupTileImages.h"
#include "standalone/StandaloneError.h"
#include "store/AppGroup.h"

#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pellora {

class ConfigManager;
class ServiceContext;
class StandaloneFailureAlert;

namespace platform {
class ApplicationRegistry;
class Dispatch;
class FileLocations;
class Workspace;
}  // namespace platform

// Makes a group an application of its own: a copy of the program's bundle with the group's
// identifier, name, icon and configuration, signed, installed in "~/Applications/Pellora
// Groups" and optionally started; it then runs the program in agent mode for that group.
//
// A build runs on the caller's thread and blocks it while the tools run. Builds of one bundle
// are serialised across threads and processes by a lock file, held from staging to the end of
// the install and again around the start, never while waiting for the old copy to quit.
// Starting, the running test and the forced quit are main-thread only.
//
// The maintenance keeps the copies in step with the program and their groups: stale copies are
// rebuilt at start, every copy's icon is refreshed at start and when it quits, and copies made
// for the Most Used group are removed. Work on the pool is handed copies of the groups and of
// the running copies' identifiers taken on the main thread; it never lists running processes.
class StandaloneGroupManager : public QObject {
    Q_OBJECT
public:
    StandaloneGroupManager(const platform::FileLocations& locations, platform::Workspace& workspace,
                           platform::Dispatch& dispatch, platform::ApplicationRegistry& registry,
                           StandaloneFailureAlert& alert, ConfigManager& store,
                           GroupTileImageSource tiles, QObject* parent = nullptr);
    ~StandaloneGroupManager() override;

    static StandaloneGroupManager& shared();
    static std::unique_ptr<StandaloneGroupManager> create(ServiceContext& context);

    // --- Names ---

    // "com.pellora.agent." and the group identifier's upper-case text.
    static QString agentBundleIdentifier(const AppGroup& group);
    // The bundle's file name without ".app": letters, marks, numbers, blanks, tabs, "-" and "_"
    // kept, every other character one "_", blanks trimmed, `fallback` when nothing is left; cut
    // at a character boundary so that the name and ".app" fit in 255 bytes of UTF-8.
    static QString agentFileName(const QString& name, const QString& fallback);
    // "~/Applications/Pellora Groups".
    QString agentsDirectory() const;
    QString agentBundlePath(const AppGroup& group) const;
    // Whether `path` is the group's own bundle: a real folder (not a link) whose Info.plist has
    // the group's agent identifier. Everything that writes over or removes a bundle asks this.
    static bool ownsBundle(const AppGroup& group, const QString& path);
    // The lock file that serialises the builds of the bundle at `bundlePath`.
    QString lockPath(const QString& bundlePath) const;

    // The program's executable's modification time in whole seconds since 1970, in decimal, or
    // "unknown"; read once per process.
    static QString executableStamp();
    static QString stampForExecutable(const QString& path);
    // The text with every character XML cannot carry replaced by U+FFFD.
    static QString xmlSafeText(const QString& text);

    // --- Building ---

    // Builds the group's app and, with `launch`, starts it; a failure is logged and, with
    // `launch`, shown. Virtual so that a test can watch which rebuilds the maintenance asks for.
    virtual void detach(const AppGroup& group, bool launch);
    StandaloneFailure buildAgent(const AppGroup& group, bool launch);
    // Stages a copy of `source`, customises and signs it, then puts it in place at `target`.
    StandaloneFailure syncBundle(const QString& source, const QString& target,
                                 const std::function<StandaloneFailure(const QString&)>& customize);
    StandaloneFailure customize(const QString& bundle, const AppGroup& group) const;
    static StandaloneFailure rewriteInfoPlist(const QString& path, const AppGroup& group);
    // "Contents/Resources/AppIcon.icns" in seven sizes and, beside it, the 512-pixel PNG
    // "AppIcon-<fresh tag>.png" for the desktop entry.
    StandaloneFailure writeIcon(const QString& bundle, const AppGroup& group) const;
    static StandaloneFailure sign(const QString& bundle);

    struct CodesignRun {
        std::int32_t status = 0;
        QString output;
    };
    // One run of the signing tool of the program's bundle.
    static StandaloneFailure runCodesign(const QStringList& arguments, CodesignRun& run);
    // "Contents/MacOS/codesign" of the program's bundle.
    static QString signingToolPath();
    // Linux files carry no download or Finder attributes: nothing to remove.
    static void stripExtendedAttributes(const QString& bundle);
    void finalizeInstall(const QString& bundle, const AppGroup& group);

    // Waits, polling on the main thread, until no copy of the group runs or 3 seconds have
    // passed, then runs `then` on the main thread.
    void launchWhenPreviousQuits(const AppGroup& group, std::function<void()> then);
    void openAgent(const QString& bundle, const AppGroup& group);
    void agentLaunchFinished(const std::optional<QString>& error, const AppGroup& group);

    // --- Failures ---

    // Group, error, system, app, the two tools and DEVELOPER_DIR, one line each.
    static QString failureReport(const AppGroup& group, const StandaloneError& error);
    // Shows the report in the alert, on a later turn of the main thread.
    void reportFailure(const AppGroup& group, const StandaloneError& error);

    // --- The group ---

    // Sets the stored group's standalone flag, when the group is still stored. Main thread.
    void setStandalone(const AppGroup& group, bool flag);
    bool isAgentRunning(const AppGroup& group) const;
    // Ends every running copy of the group at once, without waiting.
    void forceTerminateAgent(const AppGroup& group);
    // Deletes the group's installed copy and its desktop entry, when the bundle at its place is
    // the group's own; links are removed, never followed. False when something of it stayed.
    bool removeAgentBundle(const AppGroup& group);

    // --- Maintenance ---

    // "<CFBundleShortVersionString> (<CFBundleVersion>)", each "?" when missing or not text.
    static QString versionString(const platform::PropertyList::Dictionary* info);
    // The program's own version text, " @" and the executable stamp.
    static QString currentStamp();
    // The version text and " @PLBinaryStamp" ("none" without one) of the group's own bundle at
    // its location; nothing when no bundle of the group's is there or its Info.plist is
    // unreadable or no dictionary.
    std::optional<QString> installedStamp(const AppGroup& group) const;

    // Main thread: rebuilds each standalone group's copy that is missing or stale; a running one
    // is ended first and started again from the new build.
    void refreshStaleAgents();
    // Main thread: hands copies of the groups and of the running copies' identifiers to the
    // pool, which refreshes every icon, then removes the stranded copies.
    void startBackgroundMaintenance();
    // Any thread, on copies taken on the main thread.
    void refreshAllIcons(const QList<AppGroup>& groups, const QSet<QString>& runningAgents);
    // Any thread: deletes the Most Used group's copies that do not run, with their desktop
    // entries.
    void removeStrandedAgents(const QSet<QString>& runningAgents);
    // Main thread: re-signs and reinstalls a standalone group's copy that does not run with a
    // fresh icon, nothing else rewritten.
    void refreshIcon(const AppGroup& group);
    // Main thread; the observer stays for the life of the process.
    void startObservingAgentQuits();
    void agentDidTerminate(const platform::RunningApplicationPtr& application);
    // Main thread: the bundle identifiers of the running standalone copies.
    QSet<QString> runningAgentIdentifiers() const;

    // The synchronising tool, "/usr/bin/rsync"; a test points it elsewhere to act out a failure.
    static const char* synchronizingTool;

    // How long the old copy is waited for, and how often it is looked for.
    static constexpr double quitPatience = 3.0;
    static constexpr double quitPollInterval = 0.05;

private:
    struct BackgroundWork;

    void refreshIcon(const AppGroup& group, const QSet<QString>& runningAgents);
    void pollForQuit(const QString& bundleIdentifier, int pollsLeft, std::int64_t deadline,
                     std::function<void()> then);

    const platform::FileLocations& locations_;
    platform::Workspace& workspace_;
    platform::Dispatch& dispatch_;
    platform::ApplicationRegistry& registry_;
    StandaloneFailureAlert& alert_;
    ConfigManager& store_;
    GroupTileImageSource tiles_;
    QMetaObject::Connection agentQuitObserver_;
    std::shared_ptr<BackgroundWork> background_;
};

}  // namespace pellora
