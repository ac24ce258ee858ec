#pragma once

#include "store/AppGroup.h"

#include <QList>
#include <QSet>
#include <QString>

namespace pellora {

// The main program's care of its standalone copies at start, and the agent's way of taking the
// shared groups file into its store without writing the file back.
class StandaloneMaintenance {
public:
    virtual ~StandaloneMaintenance() = default;

    // Main thread.
    virtual void refreshStaleAgents() = 0;
    virtual void startObservingAgentQuits() = 0;
    // Main thread: the bundle identifiers of the running standalone copies.
    virtual QSet<QString> runningAgents() = 0;
    // Off the main thread, on copies of the groups and of the running copies taken on main.
    virtual void refreshAllIcons(const QList<AppGroup>& groups,
                                 const QSet<QString>& runningAgents) = 0;
    virtual void removeStrandedAgents(const QList<AppGroup>& groups,
                                      const QSet<QString>& runningAgents) = 0;

    // Runs the groups-changed chain for groups read from the file, except the file's save.
    virtual void adoptGroupsFromFile(const QList<AppGroup>& groups) = 0;
};

}  // namespace pellora
