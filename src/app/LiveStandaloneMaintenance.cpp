/*
 * Passes the start-up care of standalone copies to the shared service and group manager, and
 * groups read from the file to the shared store. It keeps no state of its own, so the running
 * copies returned by one call must be handed by the caller to the later ones.
 */
#include "app/LiveStandaloneMaintenance.h"

#include "shell/StandaloneService.h"
#include "standalone/StandaloneGroupManager.h"
#include "store/ConfigManager.h"

namespace pellora {

void LiveStandaloneMaintenance::refreshStaleAgents() {
    StandaloneService::shared().refreshStaleAgents();
}

void LiveStandaloneMaintenance::startObservingAgentQuits() {
    StandaloneGroupManager::shared().startObservingAgentQuits();
}

QSet<QString> LiveStandaloneMaintenance::runningAgents() {
    return StandaloneGroupManager::shared().runningAgentIdentifiers();
}

void LiveStandaloneMaintenance::refreshAllIcons(const QList<AppGroup>& groups,
                                                const QSet<QString>& runningAgents) {
    StandaloneGroupManager::shared().refreshAllIcons(groups, runningAgents);
}

// The groups are ignored here: only the set of running copies reaches the manager.
void LiveStandaloneMaintenance::removeStrandedAgents(const QList<AppGroup>&,
                                                     const QSet<QString>& runningAgents) {
    StandaloneGroupManager::shared().removeStrandedAgents(runningAgents);
}

void LiveStandaloneMaintenance::adoptGroupsFromFile(const QList<AppGroup>& groups) {
    ConfigManager::shared().adoptGroupsFromFile(groups);
}

}  // namespace pellora
