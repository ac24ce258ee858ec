#include "app/LiveStandaloneMaintenance.h"

#include "shell/StandaloneService.h"

namespace pellora {

void LiveStandaloneMaintenance::refreshStaleAgents() {
    StandaloneService::shared().refreshStaleAgents();
}

}  // namespace pellora
