#pragma once

#include "shell/GroupEntity.h"
#include "shell/IntentResult.h"

namespace pellora {

// Shows the panel on the group.
struct ShowGroupIntent {
    static constexpr QLatin1String title{"Show Group"};
    static constexpr bool opensAppWhenRun = true;

    GroupEntity group;

    // Resolves the group now, then posts showPanel and selectGroupByID; no dialog.
    IntentResult perform() const;
};

}  // namespace pellora
