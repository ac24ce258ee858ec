#include "shell/LaunchGroupIntent.h"

#include "shell/AppLauncher.h"

namespace pellora {

IntentResult LaunchGroupIntent::perform() const {
    const std::optional<AppGroup> live = group.resolveGroup();
    if (!live) {
        return IntentResult::failed(GroupIntentError::groupNotFound(group.name));
    }
    AppLauncher::openAll(live->apps);
    return IntentResult::withDialog(QStringLiteral("Launching ") + live->name + QLatin1Char('.'));
}

}  // namespace pellora
