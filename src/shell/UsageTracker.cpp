#include "shell/UsageTracker.h"

#include "platform/ApplicationReader.h"
#include "platform/FileLocations.h"
#include "platform/ServiceContext.h"
#include "platform/Workspace.h"

namespace pellora {

UsageTracker::UsageTracker(platform::Workspace& workspace, platform::Dispatch& dispatch,
                           const platform::FileLocations& locations,
                           const platform::ApplicationReader& applicationReader, QObject* parent)
    : QObject(parent),
      workspace_(workspace),
      dispatch_(dispatch),
      locations_(locations),
      applicationReader_(applicationReader) {}

UsageTracker::~UsageTracker() = default;

UsageTracker& UsageTracker::shared() {
    return ServiceContext::current().get<UsageTracker>();
}

std::unique_ptr<UsageTracker> UsageTracker::create(ServiceContext& context) {
    return std::make_unique<UsageTracker>(
        context.get<platform::Workspace>(), context.get<platform::Dispatch>(),
        context.get<platform::FileLocations>(), context.get<platform::ApplicationReader>());
}

bool UsageTracker::isExcluded(const QString&) {
    return false;
}

void UsageTracker::handleAppLaunch(const platform::RunningApplicationPtr&) {}

void UsageTracker::recordUse(const QString& bundleID) {
    counts_[bundleID] += 1;
    Q_EMIT countsChanged();
}

QList<AppItem> UsageTracker::topApps(int) const {
    return {};
}

}  // namespace pellora
