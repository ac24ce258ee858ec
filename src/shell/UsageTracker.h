#pragma once

#include "platform/Dispatch.h"
#include "platform/RunningApplication.h"
#include "store/AppItem.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace pellora {

class ServiceContext;

namespace platform {
class ApplicationReader;
class FileLocations;
class Workspace;
}  // namespace platform

// Counts launches and uses of applications, and which applications are launched in the same
// session (launches without a 30-minute gap). Both tables live in files beside the groups file,
// shared by every process of the program. Main thread only.
//
// Every process keeps what it changed since its last save. A save takes the usage lock, adds
// those changes to the file as it is now, and adopts the result, so no process's counts replace
// another's.
class UsageTracker : public QObject {
    Q_OBJECT
public:
    using Counts = QHash<QString, std::int64_t>;
    using Cooccurrence = QHash<QString, Counts>;

    static constexpr double sessionWindow = 1800.0;
    static constexpr double countsSaveDelay = 2.0;
    static constexpr double cooccurrenceSaveDelay = 5.0;

    UsageTracker(platform::Workspace& workspace, platform::Dispatch& dispatch,
                 const platform::FileLocations& locations,
                 const platform::ApplicationReader& applicationReader, QObject* parent = nullptr);
    // Runs the pending saves.
    ~UsageTracker() override;

    static UsageTracker& shared();
    static std::unique_ptr<UsageTracker> create(ServiceContext& context);

    static bool isExcluded(const QString& bundleID);

    const Counts& counts() const { return counts_; }
    const Cooccurrence& cooccurrence() const { return cooccurrence_; }

    // A launch the workspace announced.
    void handleAppLaunch(const platform::RunningApplicationPtr& application);
    // An application that was running was brought forward.
    void recordUse(const QString& bundleID);
    // The most used installed applications, most used first; equal counts in the order of
    // their identifiers.
    QList<AppItem> topApps(int limit) const;

    // Runs the pending saves now, and those an earlier save could not write. False when one of
    // them could not be written; its changes are kept for the next save.
    bool synchronize();

    QString statsFilePath() const;
    QString cooccurrenceFilePath() const;
    // The lock that every process holds while it saves either file.
    QString lockFilePath() const;

Q_SIGNALS:
    void countsChanged();

private:
    void load();
    void restartSessionTimer();
    void endSession();
    using Save = bool (UsageTracker::*)();
    void scheduleSave(platform::ScheduledWorkHandle& slot, double delay, Save save);
    // Calls off the save scheduled in `slot`; whether there was one.
    static bool takePending(platform::ScheduledWorkHandle& slot);
    bool saveCounts();
    bool saveCooccurrence();
    std::optional<AppItem> appItem(const QString& bundleID) const;

    platform::Workspace& workspace_;
    platform::Dispatch& dispatch_;
    const platform::FileLocations& locations_;
    const platform::ApplicationReader& applicationReader_;
    const QString folder_;

    Counts counts_;
    Cooccurrence cooccurrence_;
    QSet<QString> sessionApps_;
    platform::ScheduledWorkHandle sessionTimer_;
    platform::ScheduledWorkHandle saveWork_;
    platform::ScheduledWorkHandle cooccurrenceSaveWork_;

    // What this process changed since its last save of each file.
    Counts unsavedCounts_;
    Cooccurrence unsavedCooccurrence_;
};

}  // namespace pellora
