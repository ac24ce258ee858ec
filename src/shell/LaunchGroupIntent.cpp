/*
 * Passes the applications of the freshly resolved group to the launcher and answers with a dialog;
 * if the group is gone, nothing is launched.
 */
#include "shell/LaunchGroupIntent.h"

#include "shell/AppLauncher.h"

namespace pellora {

IntentResult LaunchGroupIntent::perform() const {
    return IntentResult::onResolvedGroup(group, [](const AppGroup& live) {
        AppLauncher::openAll(live.apps);
        return IntentResult::withDialog(QStringLiteral("Launching ") + live.name +
                                        QLatin1Char('.'));
    });
}

}  // namespace pellora
