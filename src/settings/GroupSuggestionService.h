#pragma once

#include "store/AppItem.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace pellora {

class ServiceContext;

// A group the settings window may offer, ready to be added with one click.
struct SuggestedGroup {
    QUuid id;
    QString name;
    QString emoji;
    QList<AppItem> apps;

    bool operator==(const SuggestedGroup&) const = default;
};

// The groups offered for adding, and a text that explains why none could be offered. Nothing
// in the program offers any yet, so both start and stay empty unless a caller fills them.
// Main thread.
class GroupSuggestionService : public QObject {
    Q_OBJECT

public:
    static GroupSuggestionService& shared();
    static std::unique_ptr<GroupSuggestionService> create(ServiceContext& context);

    const QList<SuggestedGroup>& suggestions() const { return suggestions_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    void setSuggestions(QList<SuggestedGroup> suggestions);
    void setErrorMessage(std::optional<QString> message);

    // Adds the suggestion as a new group at the end of the list (no digit, as it stands), then
    // stops offering it.
    void accept(const SuggestedGroup& suggestion);
    // Stops offering the suggestion; nothing else changes.
    void dismiss(const QUuid& id);

Q_SIGNALS:
    void changed();

private:
    bool removeSuggestion(const QUuid& id);

    QList<SuggestedGroup> suggestions_;
    std::optional<QString> errorMessage_;
};

}  // namespace pellora
