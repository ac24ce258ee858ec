/*
 * Forwards each call to the shared StandaloneGroupManager, fetched anew every time, so the service
 * keeps no state and the manager's thread rules bind its callers.
 */
#include "standalone/StandaloneGroupService.h"

#include "standalone/StandaloneGroupManager.h"

namespace pellora {

void StandaloneGroupService::detach(const AppGroup& group, bool launch) {
    StandaloneGroupManager::shared().detach(group, launch);
}

bool StandaloneGroupService::isAgentRunning(const AppGroup& group) const {
    return StandaloneGroupManager::shared().isAgentRunning(group);
}

void StandaloneGroupService::forceTerminateAgent(const AppGroup& group) {
    StandaloneGroupManager::shared().forceTerminateAgent(group);
}

// The manager returns false when something of the copy stayed; the interface returns nothing, so
// callers don't learn of it.
void StandaloneGroupService::removeAgentBundle(const AppGroup& group) {
    StandaloneGroupManager::shared().removeAgentBundle(group);
}

void StandaloneGroupService::setStandalone(const AppGroup& group, bool standalone) {
    StandaloneGroupManager::shared().setStandalone(group, standalone);
}

void StandaloneGroupService::refreshStaleAgents() {
    StandaloneGroupManager::shared().refreshStaleAgents();
}

}  // namespace pellora
