#pragma once

#include "shell/StandaloneService.h"

namespace pellora {

// The views' standalone service, answered by the program's builder.
class StandaloneGroupService : public StandaloneService {
public:
    void detach(const AppGroup& group, bool launch) override;
    bool isAgentRunning(const AppGroup& group) const override;
};

}  // namespace pellora
