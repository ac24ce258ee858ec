/*
 * Claims a bus name for this process and can pass requests on to another process that owns it.
 * claim() exports an object and then asks for the name; the forward methods call the same
 * interface on the owner, at a path derived from the name. Incoming calls pass a uid check before
 * they reach the handlers given to claim(). Bus trouble during a claim gives alone rather than
 * taken, so it is not mistaken for another running instance.
 */
#include "platform/linux/DBusApplicationService.h"

#include "platform/Log.h"
#include "platform/ServiceContext.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>

#include <unistd.h>

namespace pellora::platform {

namespace {

const Log& log() {
    static const Log instance(QStringLiteral("com.ostrel.pellora"), QStringLiteral("instance"));
    return instance;
}

// RequestName's flag and answers.
constexpr uint doNotQueue = 4;
constexpr uint primaryOwner = 1;
constexpr uint alreadyOwner = 4;

}  // namespace

// For example, com.example.App gives /com/example/App. claim() and send() both rely on this
// mapping, otherwise a forwarded call would look for the object at the wrong path.
QString ApplicationService::objectPath(const QString& busName) {
    QString path = QLatin1Char('/') + busName;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    return path;
}

QVariantMap ApplicationService::startPlatformData() {
    QVariantMap data;
    // An unset variable and an empty one are treated alike: the key is left out.
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
    if (!startupId.isEmpty()) {
        data.insert(QStringLiteral("desktop-startup-id"), QString::fromUtf8(startupId));
    }
    return data;
}

DBusApplicationService::DBusApplicationService(QDBusConnection bus, CallerUidLookup callerUid)
    : bus_(std::move(bus)), callerUid_(std::move(callerUid)) {}

DBusApplicationService::~DBusApplicationService() {
    // object_ is null when nothing is exported, as after a claim that answered taken.
    if (object_) {
        bus_.unregisterObject(path_);
    }
}

ApplicationService::Claim DBusApplicationService::claim(const QString& busName, Handlers handlers) {
    if (!bus_.isConnected()) {
        log().info(QStringLiteral("no session bus: running without the single-instance check"));
        return Claim::alone;
    }
    path_ = objectPath(busName);
    object_ = std::make_unique<DBusApplicationObject>(std::move(handlers), callerUid_);
    // Exported before the name is requested, so a caller that sees the name owned also finds the
    // object. Only the scriptable slots are offered on the bus.
    if (!bus_.registerObject(path_, object_.get(), QDBusConnection::ExportScriptableSlots)) {
        log().warning(QStringLiteral("cannot serve %1 on the session bus").arg(path_));
        object_.reset();
        return Claim::alone;
    }
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    // Without the flag the bus would queue this process for a name in use and could hand it over
    // later, after claim() had answered taken.
    request << busName << doNotQueue;
    const QDBusMessage reply = bus_.call(request, QDBus::Block, claimPatienceMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        log().warning(QStringLiteral("the session bus did not give %1 (%2): running alone")
                          .arg(busName, reply.errorMessage()));
        return Claim::alone;
    }
    const uint answer = reply.arguments().constFirst().toUInt();
    // alreadyOwner means this same connection holds the name from an earlier request, so it counts
    // as owned too.
    if (answer == primaryOwner || answer == alreadyOwner) {
        return Claim::owned;
    }
    // Another process has the name, so the export is withdrawn and the handlers go with the
    // object.
    bus_.unregisterObject(path_);
    object_.reset();
    return Claim::taken;
}

bool DBusApplicationService::send(const QString& busName, const QString& method,
                                  const QVariantList& arguments) {
    if (!bus_.isConnected()) {
        return false;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        busName, objectPath(busName), QStringLiteral("org.freedesktop.Application"), method);
    message.setArguments(arguments);
    // Keeps the bus from starting a new process for the name if its owner has gone; the call then
    // fails and send() answers false.
    message.setAutoStartService(false);
    const QDBusMessage reply = bus_.call(message, QDBus::Block, forwardPatienceMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return true;
    }
    // A busy owner answers late; the request was delivered all the same.
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")) {
        return true;
    }
    log().warning(QStringLiteral("%1 refused %2: %3").arg(busName, method, reply.errorMessage()));
    return false;
}

bool DBusApplicationService::forwardActivate(const QString& busName,
                                             const QVariantMap& platformData) {
    return send(busName, QStringLiteral("Activate"), {platformData});
}

bool DBusApplicationService::forwardActivateAction(const QString& busName, const QString& action,
                                                   const QVariantList& parameter,
                                                   const QVariantMap& platformData) {
    // The parameter list stays a single argument inside the outer list, so the method receives
    // three: text, list and map.
    return send(busName, QStringLiteral("ActivateAction"),
                {action, QVariant::fromValue(parameter), platformData});
}

std::optional<uint> DBusApplicationService::callerUid(const QDBusConnection& bus,
                                                      const QString& caller) {
    QDBusConnectionInterface* daemon = bus.interface();
    if (!daemon) {
        return std::nullopt;
    }
    // The bus daemon is asked, not the caller, so the answer does not depend on what the caller
    // says about itself.
    const QDBusReply<uint> uid = daemon->serviceUid(caller);
    if (!uid.isValid()) {
        return std::nullopt;
    }
    return uid.value();
}

bool DBusApplicationService::admitsCaller(const QDBusContext& context,
                                          const CallerUidLookup& callerUid,
                                          const QString& refusal) {
    // A direct call within the process has no bus message, hence no sender to look up.
    if (!context.calledFromDBus()) {
        return true;
    }
    const std::optional<uint> uid = callerUid(context.connection(), context.message().service());
    // A caller whose uid cannot be found is refused just like one with a different uid.
    if (uid && *uid == ::getuid()) {
        return true;
    }
    // This also marks the call as answered, so the slot only has to return and no second, normal
    // reply follows.
    context.sendErrorReply(QDBusError::AccessDenied, refusal);
    return false;
}

bool DBusApplicationObject::admitsCaller() {
    return DBusApplicationService::admitsCaller(
        *this, callerUid_, QStringLiteral("Only the user running Pellora may activate it."));
}

void DBusApplicationObject::Activate(const QVariantMap& platformData) {
    if (!admitsCaller()) {
        return;
    }
    log().debug(QStringLiteral("activated by %1").arg(message().service()));
    // A handler may be left empty; the call then does nothing and the caller still gets a normal
    // reply.
    if (handlers_.activate) {
        handlers_.activate(platformData);
    }
}

// The uid check is left to Activate(), which runs within the same bus call, so a refusal there
// answers the Open request.
void DBusApplicationObject::Open(const QStringList& /*uris*/, const QVariantMap& platformData) {
    // We open no documents: opening is activating.
    Activate(platformData);
}

void DBusApplicationObject::ActivateAction(const QString& action, const QVariantList& parameter,
                                           const QVariantMap& platformData) {
    if (!admitsCaller()) {
        return;
    }
    log().debug(QStringLiteral("action %1 asked by %2").arg(action, message().service()));
    if (handlers_.activateAction) {
        handlers_.activateAction(action, parameter, platformData);
    }
}

std::unique_ptr<ApplicationService> ApplicationService::create(ServiceContext& /*context*/) {
    // The session bus may be unconnected here; claim() and send() check for that when they are
    // used.
    return std::make_unique<DBusApplicationService>(QDBusConnection::sessionBus());
}

}  // namespace pellora::platform
