/*
 * Turns a signing failure into one line of text: a missing tool gives its path and a fixed suffix,
 * a bad exit gives the status and, after a dash, whatever the tool printed.
 */
#include "standalone/CodesignError.h"

#include "shell/AdaptedTexts.h"

namespace pellora {

QString CodesignError::description() const {
    QString text;
    switch (kind) {
        case Kind::toolMissing:
            return path + adaptedTexts::toolMissingSuffix.toString();
        case Kind::failed:
            text = QStringLiteral("codesign exited with status %1").arg(status);
            break;
        case Kind::verifyFailed:
            text = QStringLiteral("codesign --verify exited with status %1").arg(status);
            break;
    }
    if (!output.isEmpty()) {
        text += QStringLiteral(" \u2014 ") + output;
    }
    return text;
}

}  // namespace pellora
