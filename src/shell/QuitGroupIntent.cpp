/*
 * Asks the launcher to quit the resolved group's applications and returns the dialog without
 * waiting for them to end.
 */
#include "shell/QuitGroupIntent.h"

#include "shell/AppLauncher.h"

namespace pellora {

IntentResult QuitGroupIntent::perform() const {
    return IntentResult::onResolvedGroup(group, [](const AppGroup& live) {
        AppLauncher::quitAll(live.apps);
        return IntentResult::withDialog(QStringLiteral("Quitting ") + live.name + QLatin1Char('.'));
    });
}

}  // namespace pellora
