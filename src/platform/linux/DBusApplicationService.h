#pragma once

#include "platform/ApplicationService.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace pellora::platform {

class DBusApplicationObject;

// The application service over QtDBus, on one connection for the life of the process (the
// group actions share it and its name).
class DBusApplicationService : public ApplicationService {
public:
    using CallerUidLookup =
        std::function<std::optional<uint>(const QDBusConnection& bus, const QString& caller)>;

    explicit DBusApplicationService(QDBusConnection bus,
                                    CallerUidLookup callerUid = &DBusApplicationService::callerUid);
    ~DBusApplicationService() override;

    Claim claim(const QString& busName, Handlers handlers) override;
    bool forwardActivate(const QString& busName, const QVariantMap& platformData) override;
    bool forwardActivateAction(const QString& busName, const QString& action,
                               const QVariantList& parameter,
                               const QVariantMap& platformData) override;

    // The uid behind a caller's unique name; nothing when the bus cannot tell.
    static std::optional<uint> callerUid(const QDBusConnection& bus, const QString& caller);
    // Whether the call being answered in `context` comes from our own uid (or not over the bus);
    // a refused one has had its error reply, `refusal`.
    static bool admitsCaller(const QDBusContext& context, const CallerUidLookup& callerUid,
                             const QString& refusal);

private:
    bool send(const QString& busName, const QString& method, const QVariantList& arguments);

    QDBusConnection bus_;
    CallerUidLookup callerUid_;
    std::unique_ptr<DBusApplicationObject> object_;
    QString path_;
};

// The exported object: org.freedesktop.Application, answering only our own uid.
class DBusApplicationObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    DBusApplicationObject(ApplicationService::Handlers handlers,
                          DBusApplicationService::CallerUidLookup callerUid)
        : handlers_(std::move(handlers)), callerUid_(std::move(callerUid)) {}

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
    Q_SCRIPTABLE void ActivateAction(const QString& action, const QVariantList& parameter,
                                     const QVariantMap& platformData);

private:
    bool admitsCaller();

    ApplicationService::Handlers handlers_;
    DBusApplicationService::CallerUidLookup callerUid_;
};

}  // namespace pellora::platform
