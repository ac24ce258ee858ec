#pragma once

#include "shell/GroupEntity.h"
#include "shell/GroupIntentError.h"

#include <QString>

#include <functional>
#include <optional>

namespace pellora {

// How a shortcut action ended: done, with or without a dialog, or failed with an error.
struct IntentResult {
    std::optional<QString> dialog;
    std::optional<GroupIntentError> error;

    static IntentResult done() { return {}; }
    static IntentResult withDialog(QString dialog) { return {std::move(dialog), std::nullopt}; }
    static IntentResult failed(GroupIntentError error) { return {std::nullopt, std::move(error)}; }

    // Runs `action` on the group the entity names as it is now, or fails with the name the
    // caller knew when the store holds no such group.
    static IntentResult onResolvedGroup(const GroupEntity& entity,
                                        const std::function<IntentResult(const AppGroup&)>& action);
};

}  // namespace pellora
