#include "shell/RunningAppsMonitor.h"

#include "platform/ServiceContext.h"
#include "platform/Workspace.h"

namespace pellora {

RunningAppsMonitor::RunningAppsMonitor(platform::Workspace& workspace) : workspace_(workspace) {
    // Receivers first: the workspace then reads the running list once, as the baseline of its
    // notices, and the set is taken from that list.
    connect(&workspace_, &platform::Workspace::didLaunchApplication, this,
            &RunningAppsMonitor::handleDidLaunch);
    connect(&workspace_, &platform::Workspace::didTerminateApplication, this,
            &RunningAppsMonitor::handleDidTerminate);
    runningBundleIDs_ = bundleIDsOf(workspace_.knownRunningApplications());
}

QSet<QString> RunningAppsMonitor::bundleIDsOf(
    const std::vector<platform::RunningApplicationPtr>& applications) {
    QSet<QString> ids;
    for (const platform::RunningApplicationPtr& application : applications) {
        if (std::optional<QString> id = application->bundleIdentifier()) {
            ids.insert(*id);
        }
    }
    return ids;
}

void RunningAppsMonitor::refresh() {
    runningBundleIDs_ = bundleIDsOf(workspace_.runningApplications());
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
    // The workspace's known list already leaves out what it tells of now, so nothing is read.
    for (const platform::RunningApplicationPtr& other : workspace_.knownRunningApplications()) {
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
