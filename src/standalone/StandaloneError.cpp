/*
 * Makes and words the reasons a standalone build can fail. A signing error is stored whole and
 * asked for its own text, while the other kinds give a fixed sentence, a sentence around the
 * stored detail, or the detail alone.
 */
#include "standalone/StandaloneError.h"

namespace pellora {

StandaloneError StandaloneError::codesign(CodesignError error) {
    StandaloneError wrapped(Kind::codesign);
    wrapped.codesign_ = std::move(error);
    return wrapped;
}

QString StandaloneError::description() const {
    switch (kind_) {
        case Kind::iconRenderFailed:
            return QStringLiteral("The app icon could not be written.");
        case Kind::bundleSyncFailed:
            return QStringLiteral("The app bundle could not be updated in place.");
        case Kind::nameInUse:
            return QStringLiteral(
                       "%1 is taken by something that is not this group's app, so it was "
                       "left as it is.")
                .arg(detail_);
        case Kind::infoPlistInvalid:
            return QStringLiteral(
                "Pellora's Info.plist is not a dictionary, so the copy could not be "
                "given its own identity.");
        case Kind::notABundle:
            return QStringLiteral(
                "Pellora is not running from its app bundle, so there is nothing to "
                "copy.");
        case Kind::codesign:
            // codesign_ holds a value here: the constructor is private, and codesign(), the one
            // factory for this kind, fills it before it returns.
            return codesign_->description();
        case Kind::passedOn:
            return detail_;
    }
    return {};
}

}  // namespace pellora
