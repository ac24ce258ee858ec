/*
 * Keeps the offered groups and the error text, and turns an accepted offer into a stored group.
 * The setters emit changed() only for a value that differs. removeSuggestion() emits nothing
 * itself; accept() and dismiss() signal when it reports a removal.
 */
#include "settings/GroupSuggestionService.h"

#include "platform/ServiceContext.h"
#include "store/AppGroup.h"
#include "store/ConfigManager.h"

namespace pellora {

GroupSuggestionService& GroupSuggestionService::shared() {
    return ServiceContext::current().get<GroupSuggestionService>();
}

std::unique_ptr<GroupSuggestionService> GroupSuggestionService::create(ServiceContext&) {
    return std::make_unique<GroupSuggestionService>();
}

void GroupSuggestionService::setSuggestions(QList<SuggestedGroup> suggestions) {
    if (suggestions == suggestions_) {
        return;
    }
    suggestions_ = std::move(suggestions);
    Q_EMIT changed();
}

void GroupSuggestionService::setErrorMessage(std::optional<QString> message) {
    if (message == errorMessage_) {
        return;
    }
    errorMessage_ = std::move(message);
    Q_EMIT changed();
}

void GroupSuggestionService::accept(const SuggestedGroup& suggestion) {
    // A copy: the suggestion may be an element of the list changed below.
    const SuggestedGroup accepted = suggestion;
    QList<AppGroup> groups = ConfigManager::shared().groups();
    // The suggestion's identifier is not passed on; it only serves to find the offer below.
    groups.append(AppGroup::created(accepted.name, accepted.emoji, accepted.apps));
    ConfigManager::shared().setGroups(std::move(groups));
    // A suggestion that is not in the list still becomes a group, but no signal follows.
    if (removeSuggestion(accepted.id)) {
        Q_EMIT changed();
    }
}

void GroupSuggestionService::dismiss(const QUuid& id) {
    if (removeSuggestion(id)) {
        Q_EMIT changed();
    }
}

bool GroupSuggestionService::removeSuggestion(const QUuid& id) {
    // Removes every entry with this identifier, duplicates too.
    return suggestions_.removeIf([&](const SuggestedGroup& s) { return s.id == id; }) > 0;
}

}  // namespace pellora
