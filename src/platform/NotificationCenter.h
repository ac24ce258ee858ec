#pragma once

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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
    using Token = std::uint64_t;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    Token addObserver(const QString& name, Observer observer);
    void removeObserver(Token token);
    void post(const QString& name, const QVariantMap& userInfo = {});

    static NotificationCenter& shared();
    static std::unique_ptr<NotificationCenter> create(ServiceContext& context);

private:
    struct Registration {
        Token token;
        QString name;
        std::shared_ptr<Observer> observer;
    };
    std::vector<Registration> registrations_;
    Token nextToken_ = 1;
};

}  // namespace pellora::platform
