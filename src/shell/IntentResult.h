#pragma once

#include "shell/GroupIntentError.h"

#include <QString>

#include <optional>

namespace pellora {

// How a shortcut action ended: done, with or without a dialog, or failed with an error.
struct IntentResult {
    std::optional<QString> dialog;
    std::optional<GroupIntentError> error;

    static IntentResult done() { return {}; }
    static IntentResult withDialog(QString dialog) { return {std::move(dialog), std::nullopt}; }
    static IntentResult failed(GroupIntentError error) { return {std::nullopt, std::move(error)}; }
};

}  // namespace pellora
