#include "shell/QuitGroupIntent.h"

#include "shell/AppLauncher.h"

namespace pellora {

IntentResult QuitGroupIntent::perform() const {
    const std::optional<AppGroup> live = group.resolveGroup();
    if (!live) {
        return IntentResult::failed(GroupIntentError::groupNotFound(group.name));
    }
    AppLauncher::quitAll(live->apps);
    return IntentResult::withDialog(QStringLiteral("Quitting ") + live->name + QLatin1Char('.'));
}

}  // namespace pellora
