#pragma once

#include "platform/DistributedNotificationCenter.h"

#include <QDBusConnection>
#include <QObject>

#include <memory>
#include <mutex>
#include <vector>

namespace pellora::platform {

// Notices travel as the signal `Posted(s name, s object)` of kInterface on kObjectPath, sent to
// the whole session bus. Every observing process, the poster included, receives it from the bus
// on a later turn of its main thread's event loop; "no object" travels as empty text.
class DBusDistributedNotificationCenter : public QObject, public DistributedNotificationCenter {
    Q_OBJECT
public:
    static constexpr const char* kObjectPath = "/com/pellora/DistributedNotifications";
    static constexpr const char* kInterface = "com.pellora.DistributedNotifications";
    static constexpr const char* kMember = "Posted";

    // Uses `connection` for posting and observing; a connection that is not connected makes
    // this a center without a bus.
    explicit DBusDistributedNotificationCenter(const QDBusConnection& connection);
    ~DBusDistributedNotificationCenter() override;

    void post(const QString& name, const QString& object = {}) override;
    std::optional<Token> addObserver(const QString& name, const std::optional<QString>& object,
                                     Observer observer) override;
    void removeObserver(Token token) override;

private Q_SLOTS:
    void deliver(const QString& name, const QString& object);

private:
    bool listenLocked();

    struct Registration {
        Token token;
        QString name;
        std::optional<QString> object;
        std::shared_ptr<Observer> observer;
    };

    QDBusConnection connection_;
    std::mutex mutex_;
    std::vector<Registration> registrations_;
    Token nextToken_ = 1;
    bool listening_ = false;
};

}  // namespace pellora::platform
