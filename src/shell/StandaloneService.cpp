#include "shell/StandaloneService.h"

#include "platform/ServiceContext.h"

namespace pellora {

void StandaloneService::detach(const AppGroup&, bool) {}

bool StandaloneService::isAgentRunning(const AppGroup&) const {
    return false;
}

StandaloneService& StandaloneService::shared() {
    return ServiceContext::current().get<StandaloneService>();
}

std::unique_ptr<StandaloneService> StandaloneService::create(ServiceContext&) {
    return std::make_unique<StandaloneService>();
}

}  // namespace pellora
