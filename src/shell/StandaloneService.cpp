/*
 * Gives the views a standalone service that works without a builder: building, stopping, deleting
 * and redrawing copies do nothing, and no copy counts as running. Setting the standalone flag is
 * the exception, as it needs only the configuration store.
 */
#include "shell/StandaloneService.h"

#include "platform/ServiceContext.h"
#include "store/AppGroup.h"
#include "store/ConfigManager.h"

namespace pellora {

void StandaloneService::detach(const AppGroup&, bool) {}

bool StandaloneService::isAgentRunning(const AppGroup&) const {
    return false;
}

void StandaloneService::forceTerminateAgent(const AppGroup&) {}

void StandaloneService::removeAgentBundle(const AppGroup&) {}

void StandaloneService::setStandalone(const AppGroup& group, bool standalone) {
    QList<AppGroup> groups = ConfigManager::shared().groups();
    for (AppGroup& stored : groups) {
        if (stored.id == group.id) {
            stored.isStandalone = standalone;
            // The loop edits a local list, so the flag counts only once the whole list is handed
            // back. The list is moved from here, so the loop must not go on.
            ConfigManager::shared().setGroups(std::move(groups));
            return;
        }
    }
}

void StandaloneService::refreshIcon(const AppGroup&) {}

void StandaloneService::refreshStaleAgents() {}

StandaloneService& StandaloneService::shared() {
    return ServiceContext::current().get<StandaloneService>();
}

std::unique_ptr<StandaloneService> StandaloneService::create(ServiceContext&) {
    return std::make_unique<StandaloneService>();
}

}  // namespace pellora
