#include "shell/RunningAppsMonitor.h"

#include "platform/ServiceContext.h"
#include "platform/Workspace.h"

namespace pellora {

RunningAppsMonitor::RunningAppsMonitor(platform::Workspace& workspace) : workspace_(workspace) {
    runningBundleIDs_ = currentBundleIDs();
    connect(&workspace_, &platform::Workspace::didLaunchApplication, this,
            &RunningAppsMonitor::handleDidLaunch);
    connect(&workspace_, &platform::Workspace::didTerminateApplication, this,
            &RunningAppsMonitor::handleDidTerminate);
}

QSet<QString> RunningAppsMonitor::currentBundleIDs() const {
    QSet<QString> ids;
    for (const platform::RunningApplicationPtr& application : workspace_.runningApplications()) {
        if (std::optional<QString> id = application->bundleIdentifier()) {
            ids.insert(*id);
        }
    }
    return ids;
}

void RunningAppsMonitor::refresh() {
    runningBundleIDs_ = currentBundleIDs();
    Q_EMIT runningBundleIDsChanged();
}

void RunningAppsMonitor::handleDidLaunch(const platform::RunningApplicationPtr& application) {
    if (!application) {
        return;
    }
    const std::optional<QString> id = application->bundleIdentifier();
    if (!id) {
        return;
    }
    runningBundleIDs_.insert(*id);
    Q_EMIT runningBundleIDsChanged();
}

void RunningAppsMonitor::handleDidTerminate(const platform::RunningApplicationPtr& application) {
    if (!application) {
        return;
    }
    const std::optional<QString> id = application->bundleIdentifier();
    if (!id) {
        return;
    }
    // Another instance of the same application may still run: the mark stays until the last.
    for (const platform::RunningApplicationPtr& other : workspace_.runningApplications()) {
        if (other->bundleIdentifier() == id &&
            other->processIdentifier() != application->processIdentifier()) {
            Q_EMIT runningBundleIDsChanged();
            return;
        }
    }
    runningBundleIDs_.remove(*id);
    Q_EMIT runningBundleIDsChanged();
}

RunningAppsMonitor& RunningAppsMonitor::shared() {
    return ServiceContext::current().get<RunningAppsMonitor>();
}

std::unique_ptr<RunningAppsMonitor> RunningAppsMonitor::create(ServiceContext& context) {
    return std::make_unique<RunningAppsMonitor>(context.get<platform::Workspace>());
}

}  // namespace pellora
