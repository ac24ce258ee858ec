/*
 * Delivers named notices to observers inside the process. Registration and delivery are left to
 * the ObserverRegistry, and shared() takes its instance from the current ServiceContext.
 */
#include "platform/NotificationCenter.h"

#include "platform/ServiceContext.h"

namespace pellora::platform {

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, Observer observer) {
    return observers_.add(name, std::move(observer));
}

void NotificationCenter::removeObserver(Token token) {
    observers_.remove(token);
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo) {
    const Notification notification{name, userInfo};
    // Names must match exactly. Capturing the notification by reference works because deliver()
    // has called every observer before it returns.
    observers_.deliver([&](const QString& observed) { return observed == name; },
                       [&](const Observer& observer) { observer(notification); });
}

NotificationCenter& NotificationCenter::shared() {
    return ServiceContext::current().get<NotificationCenter>();
}

std::unique_ptr<NotificationCenter> NotificationCenter::create(ServiceContext&) {
    return std::make_unique<NotificationCenter>();
}

}  // namespace pellora::platform
