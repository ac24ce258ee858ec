/*
 * Turns a command line into one ActivateAction call on the session bus. requestFrom reads the
 * arguments, and forward then picks the bus name, makes sure somebody owns it and sends the call.
 * Each failure prints a line to stderr and becomes exit status 1.
 */
#include "app/DockActionForwarder.h"

#include "platform/ApplicationService.h"
#include "platform/Bundle.h"
#include "platform/ServiceContext.h"
#include "platform/linux/DBusNameForBundleIdentifier.h"
#include "shell/DockDesktopActions.h"
#include "shell/GroupActionsForwarder.h"
#include "shell/GroupActionsService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <cstdio>
#include <cstring>

namespace pellora {

namespace {

int fail(const char* text) {
    std::fprintf(stderr, "Pellora: %s\n", text);
    return 1;
}

// A failed query counts as not owned, so forward goes on to try a start.
bool isOwned(const QDBusConnection& bus, const QString& name) {
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(name);
    return owned.isValid() && owned.value();
}

}  // namespace

// The texts travel as one list inside one variant, the shape AppDelegate::dockActionEntry accepts:
// [group, app] becomes a single parameter. No texts means no parameter at all, as the quit action
// requires.
QVariantList DockActionForwarder::Request::parameter() const {
    if (values.isEmpty()) {
        return {};
    }
    return {QVariant(values)};
}

std::optional<DockActionForwarder::Request> DockActionForwarder::requestFrom(int argc,
                                                                             char** argv) {
    std::optional<Request> request;
    QString group;
    QString app;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        // The text after an option is consumed as its value, even if it looks like an option. A
        // repeated option replaces the earlier value.
        if (std::strcmp(argv[i], DockDesktopActions::option) == 0) {
            request = Request{hasValue ? QString::fromLocal8Bit(argv[++i]) : QString(), {}};
        } else if (std::strcmp(argv[i], "--group") == 0 && hasValue) {
            group = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--app") == 0 && hasValue) {
            app = QString::fromLocal8Bit(argv[++i]);
        }
    }
    // Values are added after the loop, so the options may come in any order. An application
    // without a group is dropped, because the first value must be the group.
    if (request && !group.isEmpty()) {
        request->values.append(group);
        if (!app.isEmpty()) {
            request->values.append(app);
        }
    }
    return request;
}

QString DockActionForwarder::busName() {
    const std::optional<QString> identifier = platform::Bundle::main().bundleIdentifier();
    // An agent whose identifier yields no bus name falls through to the main program's name.
    if (platform::isAgentBundleIdentifier(identifier)) {
        if (const std::optional<QString> name =
                platform::dbusNameForBundleIdentifier(*identifier)) {
            return *name;
        }
    }
    return QString(GroupActionsService::busName);
}

int DockActionForwarder::forward(const Request& request) {
    if (request.action.isEmpty()) {
        return fail("--dock-action needs the name of an action.");
    }
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return fail("there is no session bus to reach Pellora on.");
    }
    const QString name = busName();
    // A start is attempted only when the name has no owner, and the call is sent after that, so it
    // has a receiver.
    if (!isOwned(bus, name) &&
        !GroupActionsForwarder::startProgramAndWait(bus, name, startPatienceMs)) {
        return fail("Pellora is not running and could not be started.");
    }
    const std::unique_ptr<platform::ApplicationService> service =
        platform::ApplicationService::create(ServiceContext::current());
    if (!service->forwardActivateAction(name, request.action, request.parameter(),
                                        platform::ApplicationService::startPlatformData())) {
        return fail("Pellora did not take the action.");
    }
    return 0;
}

}  // namespace pellora
