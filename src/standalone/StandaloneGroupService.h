#pragma once

#include "shell/StandaloneService.h"

namespace pellora {

// The views' standalone service, answered by the program's builder.
class StandaloneGroupService : public StandaloneService {
public:
    void detach(const AppGroup& group, bool launch) override;
    bool isAgentRunning(const AppGroup& group) const override;
    void forceTerminateAgent(const AppGroup& group) override;
    void removeAgentBundle(const AppGroup& group) override;
    void setStandalone(const AppGroup& group, bool standalone) override;
    void refreshStaleAgents() override;
};

}  // namespace pellora
