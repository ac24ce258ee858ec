#include "platform/NotificationCenter.h"

#include "platform/ServiceContext.h"

namespace pellora::platform {

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, Observer observer) {
    const Token token = nextToken_++;
    registrations_.push_back({token, name, std::make_shared<Observer>(std::move(observer))});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::erase_if(registrations_, [token](const Registration& r) { return r.token == token; });
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo) {
    // Observers may add or remove observers while being called: deliver to a snapshot, and skip
    // the ones removed meanwhile.
    std::vector<std::pair<Token, std::shared_ptr<Observer>>> targets;
    for (const Registration& r : registrations_) {
        if (r.name == name) {
            targets.emplace_back(r.token, r.observer);
        }
    }
    const Notification notification{name, userInfo};
    for (const auto& [token, observer] : targets) {
        const bool stillRegistered =
            std::any_of(registrations_.begin(), registrations_.end(),
                        [token = token](const Registration& r) { return r.token == token; });
        if (stillRegistered) {
            (*observer)(notification);
        }
    }
}

NotificationCenter& NotificationCenter::shared() {
    return ServiceContext::current().get<NotificationCenter>();
}

std::unique_ptr<NotificationCenter> NotificationCenter::create(ServiceContext&) {
    return std::make_unique<NotificationCenter>();
}

}  // namespace pellora::platform
