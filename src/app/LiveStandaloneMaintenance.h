#pragma once

#include "app/StandaloneMaintenance.h"

namespace pellora {

// The builder's care of the standalone copies, and the store's adoption of the groups file
// (which never writes the file).
class LiveStandaloneMaintenance : public StandaloneMaintenance {
public:
    void refreshStaleAgents() override;
    void startObservingAgentQuits() override;
    QSet<QString> runningAgents() override;
    void refreshAllIcons(const QList<AppGroup>& groups,
                         const QSet<QString>& runningAgents) override;
    void removeStrandedAgents(const QList<AppGroup>& groups,
                              const QSet<QString>& runningAgents) override;
    void adoptGroupsFromFile(const QList<AppGroup>& groups) override;
};

}  // namespace pellora
