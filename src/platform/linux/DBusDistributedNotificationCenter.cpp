/*
 * Carries named notices between processes over a D-Bus connection and hands them to observers in
 * this process. Posting only sends a signal; observers run when the bus brings that signal back to
 * the deliver slot, which picks those whose interest matches. The subscription to the bus is made
 * once, by the first successful addObserver, and stays until the center is destroyed, even if
 * every observer is removed. The mutex covers setting it up, while the observer registry is used
 * outside that lock.
 */
#include "platform/linux/DBusDistributedNotificationCenter.h"

#include "platform/ServiceContext.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QThread>

namespace pellora::platform {

namespace {

QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

}  // namespace

DBusDistributedNotificationCenter::DBusDistributedNotificationCenter(
    const QDBusConnection& connection)
    : connection_(connection) {
    // Deliveries go to the thread this object lives in, which must be the main thread even when
    // the center was first asked for elsewhere.
    if (QCoreApplication* app = QCoreApplication::instance(); app && thread() != app->thread()) {
        // Qt lets an object be moved away only by the thread it lives in, which holds here because
        // the constructor runs on that thread.
        moveToThread(app->thread());
    }
}

DBusDistributedNotificationCenter::~DBusDistributedNotificationCenter() {
    if (listening_) {
        connection_.disconnect(QString(), text(kObjectPath), text(kInterface), text(kMember), this,
                               SLOT(deliver(QString, QString)));
    }
}

void DBusDistributedNotificationCenter::post(const QString& name, const QString& object) {
    if (!connection_.isConnected()) {
        return;
    }
    QDBusMessage signal =
        QDBusMessage::createSignal(text(kObjectPath), text(kInterface), text(kMember));
    // The order must match deliver's parameters: both are strings, so a swap would still fit the
    // signature and go unnoticed.
    signal << name << object;
    connection_.send(signal);
}

// Call with mutex_ held. listening_ is set only after the connect succeeds, so a failed attempt is
// tried again by the next addObserver.
bool DBusDistributedNotificationCenter::listenLocked() {
    if (listening_) {
        return true;
    }
    // The empty service name accepts the signal from any sender.
    if (!connection_.connect(QString(), text(kObjectPath), text(kInterface), text(kMember), this,
                             SLOT(deliver(QString, QString)))) {
        return false;
    }
    // The bus applies the match rule in order with this connection's later messages, so after one
    // round trip every notice posted from now on, by any process, reaches us.
    connection_.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    listening_ = true;
    return true;
}

std::optional<DistributedNotificationCenter::Token> DBusDistributedNotificationCenter::addObserver(
    const QString& name, const std::optional<QString>& object, Observer observer) {
    {
        std::lock_guard lock(mutex_);
        if (!connection_.isConnected() || !listenLocked()) {
            return std::nullopt;
        }
    }
    return observers_.add(Interest{name, object}, std::move(observer));
}

void DBusDistributedNotificationCenter::removeObserver(Token token) {
    observers_.remove(token);
}

void DBusDistributedNotificationCenter::deliver(const QString& name, const QString& object) {
    observers_.deliver([&](const Interest& interest) { return interest.matches(name, object); },
                       [&](const Observer& observer) { observer(name, object); });
}

DistributedNotificationCenter& DistributedNotificationCenter::shared() {
    return ServiceContext::current().get<DistributedNotificationCenter>();
}

std::unique_ptr<DistributedNotificationCenter> DistributedNotificationCenter::create(
    ServiceContext&) {
    return std::make_unique<DBusDistributedNotificationCenter>(QDBusConnection::sessionBus());
}

}  // namespace pellora::platform
