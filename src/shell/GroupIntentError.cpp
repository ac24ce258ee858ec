/*
 * Builds the sentence shown to the user, with the stored name between curly quotes.
 */
#include "shell/GroupIntentError.h"

namespace pellora {

QString GroupIntentError::text() const {
    return QStringLiteral("There's no group named “") + name_ +
           QStringLiteral("”. It may have been renamed or deleted.");
}

}  // namespace pellora
