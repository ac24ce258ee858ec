#pragma once

#include "shell/GroupEntity.h"
#include "shell/IntentResult.h"

namespace pellora {

// Asks every running application of the group to quit.
struct QuitGroupIntent {
    static constexpr QLatin1String title{"Quit Group"};
    static constexpr bool opensAppWhenRun = false;

    GroupEntity group;

    // Resolves the group now; the dialog names it as it is now.
    IntentResult perform() const;
};

}  // namespace pellora
