#pragma once

#include "platform/RunningApplication.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

namespace pellora {

class ServiceContext;

namespace platform {
class Workspace;
}

// The published set of bundle identifiers of running applications (a set of identifiers, not of
// instances), for the running marks of the tiles. Main thread only.
class RunningAppsMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QSet<QString> runningBundleIDs READ runningBundleIDs NOTIFY runningBundleIDsChanged)
public:
    explicit RunningAppsMonitor(platform::Workspace& workspace);

    static RunningAppsMonitor& shared();
    static std::unique_ptr<RunningAppsMonitor> create(ServiceContext& context);

    const QSet<QString>& runningBundleIDs() const { return runningBundleIDs_; }
    // Recomputes the whole set from the running list and publishes it, changed or not.
    void refresh();

Q_SIGNALS:
    // Sent after every assignment or change of the set, even one that left it equal.
    void runningBundleIDsChanged();

private:
    void handleDidLaunch(const platform::RunningApplicationPtr& application);
    void handleDidTerminate(const platform::RunningApplicationPtr& application);
    static QSet<QString> bundleIDsOf(
        const std::vector<platform::RunningApplicationPtr>& applications);

    platform::Workspace& workspace_;
    QSet<QString> runningBundleIDs_;
};

}  // namespace pellora
