#include "standalone/StandaloneGroupService.h"

#include "standalone/StandaloneGroupManager.h"

namespace pellora {

void StandaloneGroupService::detach(const AppGroup& group, bool launch) {
    StandaloneGroupManager::shared().detach(group, launch);
}

bool StandaloneGroupService::isAgentRunning(const AppGroup& group) const {
    return StandaloneGroupManager::shared().isAgentRunning(group);
}

}  // namespace pellora
