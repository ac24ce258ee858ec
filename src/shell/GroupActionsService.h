#pragma once

#include "shell/GroupEntity.h"
#include "store/AppShortcutsRefresher.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace pellora {

// The shortcut actions, offered to the session over D-Bus by the main program only (agents
// never offer them): the group queries and the launch, quit and show actions. It is the store's
// shortcut refresher too, telling callers with GroupsChanged() when the groups changed.
//
// Every call is answered only for a caller of our own uid. The actions take the group's id as
// strict UUID text and act only on a group the store holds; the name is the caller's, used
// only in the not-found text. Nothing here takes a path, a command or an application. Main
// thread only.
class GroupActionsService : public QObject, public AppShortcutsRefresher, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.ostrel.pellora.Groups1")
public:
    static constexpr QLatin1String busName{"com.ostrel.pellora"};
    static constexpr QLatin1String objectPath{"/com/ostrel/pellora/Groups"};
    static constexpr QLatin1String interfaceName{"com.ostrel.pellora.Groups1"};
    static constexpr QLatin1String groupNotFoundError{
        "com.ostrel.pellora.Groups1.Error.GroupNotFound"};

    // The uid of the process behind a caller's unique bus name; nothing when the bus cannot
    // tell.
    using CallerUidLookup =
        std::function<std::optional<uint>(const QDBusConnection& bus, const QString& caller)>;

    explicit GroupActionsService(QDBusConnection bus);
    ~GroupActionsService() override;

    // In the main program: a new service becomes the context's shortcut refresher, which must
    // happen before the store is built, and is offered on the bus. In an agent, or once the
    // store exists: nothing, and nullptr.
    static GroupActionsService* start(ServiceContext& context, QDBusConnection bus);

    // Serves the object, then takes the bus name. False when either is refused (another
    // program owns the name).
    bool publish();

    // The bus's own answer by default.
    void setCallerUidLookup(CallerUidLookup lookup) { callerUid_ = std::move(lookup); }
    static std::optional<uint> busCallerUid(const QDBusConnection& bus, const QString& caller);

    // The D-Bus form of GroupEntity, (sss): id, name, emoji.
    static void registerDBusTypes();

    void updateAppShortcutParameters() override;

public Q_SLOTS:
    Q_SCRIPTABLE QList<pellora::GroupEntity> ListGroups();
    Q_SCRIPTABLE QList<pellora::GroupEntity> GroupsForIds(const QStringList& ids);
    Q_SCRIPTABLE QList<pellora::GroupEntity> FindGroups(const QString& text);
    // The dialog.
    Q_SCRIPTABLE QString LaunchGroup(const QString& id, const QString& name);
    Q_SCRIPTABLE QString QuitGroup(const QString& id, const QString& name);
    Q_SCRIPTABLE void ShowGroup(const QString& id, const QString& name);

Q_SIGNALS:
    Q_SCRIPTABLE void GroupsChanged();

private:
    // Whether this call may be answered; a refused one has had its error reply.
    bool admitsCaller();
    template <class Intent>
    QString perform(const QString& id, const QString& name);

    QDBusConnection bus_;
    CallerUidLookup callerUid_ = &GroupActionsService::busCallerUid;
    bool published_ = false;
};

QDBusArgument& operator<<(QDBusArgument& argument, const GroupEntity& entity);
const QDBusArgument& operator>>(const QDBusArgument& argument, GroupEntity& entity);

}  // namespace pellora

Q_DECLARE_METATYPE(pellora::GroupEntity)
