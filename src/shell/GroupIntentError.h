#pragma once

#include <QString>

namespace pellora {

// Why a shortcut action could not run: its group is gone. Carries the name the caller knew.
class GroupIntentError {
public:
    static GroupIntentError groupNotFound(QString name) {
        return GroupIntentError(std::move(name));
    }

    const QString& name() const { return name_; }
    // The text shown to the user, the name as it was given.
    QString text() const;

private:
    explicit GroupIntentError(QString name) : name_(std::move(name)) {}

    QString name_;
};

}  // namespace pellora
