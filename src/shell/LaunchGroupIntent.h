#pragma once

#include "shell/GroupEntity.h"
#include "shell/IntentResult.h"

namespace pellora {

// Opens every application of the group.
struct LaunchGroupIntent {
    static constexpr QLatin1String title{"Launch Group"};
    static constexpr bool opensAppWhenRun = false;

    GroupEntity group;

    // Resolves the group now; the dialog names it as it is now.
    IntentResult perform() const;
};

}  // namespace pellora
