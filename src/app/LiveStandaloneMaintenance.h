#pragma once

#include "app/StandaloneMaintenance.h"

namespace pellora {

// The maintenance the builder offers so far: stale copies are rebuilt through the views'
// standalone service; the rest does nothing yet. Adopting never writes the groups file.
class LiveStandaloneMaintenance : public StandaloneMaintenance {
public:
    void refreshStaleAgents() override;
    void startObservingAgentQuits() override {}
    void refreshAllIcons(const QList<AppGroup>&) override {}
    void removeStrandedAgents(const QList<AppGroup>&) override {}
    void adoptGroupsFromFile(const QList<AppGroup>&) override {}
};

}  // namespace pellora
