#pragma once

#include "platform/DistributedNotificationCenter.h"
#include "platform/ObserverRegistry.h"

#include <QDBusConnection>
#include <QObject>

#include <mutex>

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

    QDBusConnection connection_;
    std::mutex mutex_;  // guards listening_
    bool listening_ = false;
    ObserverRegistry<Interest, Observer> observers_;
};

}  // namespace pellora::platform
