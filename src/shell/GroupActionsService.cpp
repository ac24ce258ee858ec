/*
 * Exports the group queries and actions as D-Bus slots and announces changes to the groups with a
 * signal. start builds the service, hands it to the context and publishes it. Each call then
 * passes admitsCaller before anything else; queries go on to GroupQuery, while actions go through
 * perform, which parses the id, runs the intent and turns its result into a dialog text or an
 * error reply. The stream operators at the end define how a group travels, for this side and for
 * the forwarder.
 */
#include "shell/GroupActionsService.h"

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/ServiceContext.h"
#include "platform/linux/DBusApplicationService.h"
#include "shell/GroupQuery.h"
#include "shell/LaunchGroupIntent.h"
#include "shell/QuitGroupIntent.h"
#include "shell/ShowGroupIntent.h"
#include "store/ConfigManager.h"
#include "store/UuidText.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusReply>


namespace pellora {

namespace {

const platform::Log& log() {
    static const platform::Log instance(QStringLiteral("com.ostrel.pellora"),
                                        QStringLiteral("actions"));
    return instance;
}

}  // namespace

GroupActionsService::GroupActionsService(QDBusConnection bus) : bus_(std::move(bus)) {
    // Qt D-Bus has to know the types the slots return before publish exports them. Registering
    // them again does no harm.
    registerDBusTypes();
}

GroupActionsService::~GroupActionsService() {
    if (published_) {
        // The name goes before the object, so no caller finds the name with nothing behind it.
        bus_.unregisterService(busName);
        bus_.unregisterObject(objectPath);
    }
}

GroupActionsService* GroupActionsService::start(ServiceContext& context, QDBusConnection bus) {
    if (platform::isAgentBundleIdentifier(
            context.get<platform::MainBundle>().bundle().bundleIdentifier())) {
        return nullptr;
    }
    // The store keeps the refresher it was built with; replacing it would leave it dangling.
    if (context.find<ConfigManager>()) {
        log().error(QStringLiteral("the group actions must start before the group store"));
        return nullptr;
    }
    auto made = std::make_unique<GroupActionsService>(std::move(bus));
    // Taken before the move, since the context owns the service from then on. The pointer returned
    // to the caller is not an owning one.
    GroupActionsService* service = made.get();
    context.install<AppShortcutsRefresher>(std::move(made));
    // A failed publish is only logged: the service stays installed as the refresher and is still
    // returned, and publish can be called again.
    if (!service->publish()) {
        log().warning(QStringLiteral("%1 is owned by another program; the group actions are "
                                     "not offered")
                          .arg(busName));
    }
    return service;
}

bool GroupActionsService::publish() {
    if (published_) {
        return true;
    }
    // The object is exported before the name is taken, because a caller waiting for the name, as
    // the forwarder does, may call as soon as it appears. Of the slots and signals, only those
    // marked Q_SCRIPTABLE are exported.
    if (!bus_.isConnected() || !bus_.registerObject(objectPath, this,
                                                    QDBusConnection::ExportScriptableSlots |
                                                        QDBusConnection::ExportScriptableSignals)) {
        return false;
    }
    if (!bus_.registerService(busName)) {
        // Undone so that a later publish can register the path again instead of finding it
        // occupied.
        bus_.unregisterObject(objectPath);
        return false;
    }
    published_ = true;
    return true;
}

std::optional<uint> GroupActionsService::busCallerUid(const QDBusConnection& bus,
                                                      const QString& caller) {
    return platform::DBusApplicationService::callerUid(bus, caller);
}

void GroupActionsService::registerDBusTypes() {
    qDBusRegisterMetaType<GroupEntity>();
    qDBusRegisterMetaType<QList<GroupEntity>>();
}

void GroupActionsService::updateAppShortcutParameters() {
    Q_EMIT GroupsChanged();
}

bool GroupActionsService::admitsCaller() {
    // The uid comes from callerUid_, so a lookup set with setCallerUidLookup replaces the bus's
    // answer here.
    return platform::DBusApplicationService::admitsCaller(
        *this, callerUid_,
        QStringLiteral("Only the user running Pellora may use its group actions."));
}

QList<GroupEntity> GroupActionsService::ListGroups() {
    if (!admitsCaller()) {
        return {};
    }
    return GroupQuery::allEntities();
}

QList<GroupEntity> GroupActionsService::GroupsForIds(const QStringList& ids) {
    if (!admitsCaller()) {
        return {};
    }
    QList<QUuid> uuids;
    for (const QString& text : ids) {
        // Text that is no UUID is skipped without an error: one valid id and `abc` make a query
        // for one group.
        if (const std::optional<QUuid> uuid = uuidFromString(text)) {
            uuids.append(*uuid);
        }
    }
    return GroupQuery::entities(uuids);
}

QList<GroupEntity> GroupActionsService::FindGroups(const QString& text) {
    if (!admitsCaller()) {
        return {};
    }
    return GroupQuery::entities(text);
}

// Text that is no UUID names no group: the caller hears the same as for a deleted one.
template <class Intent>
QString GroupActionsService::perform(const QString& id, const QString& name) {
    if (!admitsCaller()) {
        return {};
    }
    const std::optional<QUuid> uuid = uuidFromString(id);
    // The entity is made from the caller's id and name, with an empty emoji; nothing is looked up
    // in the store at this point.
    const IntentResult result = uuid ? Intent{GroupEntity{*uuid, name, {}}}.perform()
                                     : IntentResult::failed(GroupIntentError::groupNotFound(name));
    if (result.error) {
        // The error reply marks the call as answered, so the empty string returned next is not
        // sent as a second reply.
        sendErrorReply(groupNotFoundError, result.error->text());
        return {};
    }
    return result.dialog.value_or(QString());
}

QString GroupActionsService::LaunchGroup(const QString& id, const QString& name) {
    return perform<LaunchGroupIntent>(id, name);
}

QString GroupActionsService::QuitGroup(const QString& id, const QString& name) {
    return perform<QuitGroupIntent>(id, name);
}

void GroupActionsService::ShowGroup(const QString& id, const QString& name) {
    // The dialog text is dropped because the method returns nothing. A failure still reaches the
    // caller, as perform has sent the error reply.
    perform<ShowGroupIntent>(id, name);
}

// Writes three strings in the order id, name, emoji. The reading operator below must keep the same
// order and count, or the two ends no longer understand each other.
QDBusArgument& operator<<(QDBusArgument& argument, const GroupEntity& entity) {
    argument.beginStructure();
    argument << uuidString(entity.id) << entity.name << entity.emoji;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, GroupEntity& entity) {
    QString id;
    argument.beginStructure();
    argument >> id >> entity.name >> entity.emoji;
    argument.endStructure();
    // An id that cannot be parsed becomes the null UUID, and the name and emoji are kept.
    entity.id = uuidFromString(id).value_or(QUuid());
    return argument;
}

}  // namespace pellora
