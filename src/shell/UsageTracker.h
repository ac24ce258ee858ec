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
class UsageTracker : public QObject {
    Q_OBJECT
public:
    using Counts = QHash<QString, std::int64_t>;
    using Cooccurrence = QHash<QString, Counts>;

    static constexpr double sessionWindow = 1800.0;

    UsageTracker(platform::Workspace& workspace, platform::Dispatch& dispatch,
                 const platform::FileLocations& locations,
                 const platform::ApplicationReader& applicationReader, QObject* parent = nullptr);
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
    // The most used installed applications, most used first.
    QList<AppItem> topApps(int limit) const;

Q_SIGNALS:
    void countsChanged();

private:
    platform::Workspace& workspace_;
    platform::Dispatch& dispatch_;
    const platform::FileLocations& locations_;
    const platform::ApplicationReader& applicationReader_;

    Counts counts_;
    Cooccurrence cooccurrence_;
    QSet<QString> sessionApps_;
};

}  // namespace pellora
