#pragma once

#include "standalone/CodesignError.h"

#include <QString>

#include <optional>

namespace pellora {

// Why a group's standalone app could not be built. Failures of the signing tool keep their own
// form; failures of files, property lists, JSON and processes pass on their own text.
class StandaloneError {
public:
    enum class Kind {
        iconRenderFailed,
        bundleSyncFailed,
        // Something that does not belong to the group is at its bundle location.
        nameInUse,
        // The program's Info.plist is not a dictionary.
        infoPlistInvalid,
        // The program does not run from a bundle.
        notABundle,
        codesign,
        passedOn,
    };

    static StandaloneError iconRenderFailed() { return StandaloneError(Kind::iconRenderFailed); }
    static StandaloneError bundleSyncFailed() { return StandaloneError(Kind::bundleSyncFailed); }
    static StandaloneError nameInUse(const QString& path) {
        return StandaloneError(Kind::nameInUse, path);
    }
    static StandaloneError infoPlistInvalid() { return StandaloneError(Kind::infoPlistInvalid); }
    static StandaloneError notABundle() { return StandaloneError(Kind::notABundle); }
    static StandaloneError codesign(CodesignError error);
    // Another failure, with its own description.
    static StandaloneError passedOn(const QString& description) {
        return StandaloneError(Kind::passedOn, description);
    }

    Kind kind() const { return kind_; }
    const std::optional<CodesignError>& codesignError() const { return codesign_; }
    QString description() const;

private:
    explicit StandaloneError(Kind kind, QString detail = {})
        : kind_(kind), detail_(std::move(detail)) {}

    Kind kind_;
    QString detail_;
    std::optional<CodesignError> codesign_;
};

// The outcome of a step: nothing, or why it failed.
using StandaloneFailure = std::optional<StandaloneError>;

}  // namespace pellora
