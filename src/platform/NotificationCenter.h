#pragma once

#include "platform/ObserverRegistry.h"

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>

namespace pellora {
class ServiceContext;
}

namespace pellora::platform {

struct Notification {
    QString name;
    QVariantMap userInfo;
};

// The process's own notice board: names as strings, no sender object, delivery synchronous on
// the posting thread (the main thread in this program), in the order observers were added.
class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;
    using Token = ObserverRegistry<QString, Observer>::Token;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    Token addObserver(const QString& name, Observer observer);
    void removeObserver(Token token);
    void post(const QString& name, const QVariantMap& userInfo = {});

    static NotificationCenter& shared();
    static std::unique_ptr<NotificationCenter> create(ServiceContext& context);

private:
    ObserverRegistry<QString, Observer> observers_;
};

}  // namespace pellora::platform
