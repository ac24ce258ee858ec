/*
 * The lookup happens once per call, and the action's own result is passed back unchanged; without
 * a live group the action never runs.
 */
#include "shell/IntentResult.h"

namespace pellora {

IntentResult IntentResult::onResolvedGroup(
    const GroupEntity& entity, const std::function<IntentResult(const AppGroup&)>& action) {
    const std::optional<AppGroup> live = entity.resolveGroup();
    if (!live) {
        return failed(GroupIntentError::groupNotFound(entity.name));
    }
    return action(*live);
}

}  // namespace pellora
