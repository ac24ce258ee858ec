#include "app/AppDelegate.h"
#include "app/DockActionForwarder.h"
#include "app/LiveAgentPanelContent.h"
#include "app/LiveLaunchServices.h"
#include "app/LivePanelControl.h"
#include "app/LiveStandaloneMaintenance.h"
#include "platform/ApplicationService.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/ServiceContext.h"
#include "platform/TerminationSignals.h"
#include "platform/linux/DBusNameForBundleIdentifier.h"
#include "platform/linux/WaylandSession.h"
#include "settings/SettingsPages.h"
#include "shell/GroupActionsForwarder.h"
#include "shell/GroupActionsService.h"
#include "standalone/StandaloneGroupService.h"
#include "store/ThemeManager.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLoggingCategory>

#include <cstdio>
#include <thread>

namespace {

using namespace pellora;

const platform::Log& log() {
    static const platform::Log instance(QStringLiteral("com.ostrel.pellora"),
                                        QStringLiteral("startup"));
    return instance;
}

// Under Wayland the program runs through XWayland, where X11 sees only part of the desktop.
void selectX11UnderWayland() {
    if (!platform::isWaylandSession() || qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        return;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    log().warning(QStringLiteral(
        "a Wayland session: running through XWayland, without global hot keys, without "
        "hiding or raising other applications' windows, and with the panel placed by the "
        "screen's frame rather than the dock"));
}

// Our debug messages are for whoever asks for them with QT_LOGGING_RULES, which overrides this;
// otherwise every activation would leave a line on the session's standard error.
void quietDebugMessages() {
    QLoggingCategory::setFilterRules(
        QStringLiteral("com.ostrel.pellora.*.debug=false\ncom.pellora.*.debug=false"));
}

// The name this process answers on: the main program's, or a copy's made from its identifier.
QString ownBusName() {
    return DockActionForwarder::busName();
}

}  // namespace

int main(int argc, char** argv) {
    quietDebugMessages();
    // A group action from the command line goes to the running program; this process ends.
    if (const auto request = GroupActionsForwarder::requestFrom(argc, argv)) {
        QCoreApplication forwarder(argc, argv);
        return GroupActionsForwarder::forward(*request);
    }
    // So does a desktop action of our entry.
    if (const auto request = DockActionForwarder::requestFrom(argc, argv)) {
        QCoreApplication forwarder(argc, argv);
        return DockActionForwarder::forward(*request);
    }

    selectX11UnderWayland();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellora"));
    QApplication::setQuitOnLastWindowClosed(false);
    const std::optional<QString> identifier = platform::Bundle::main().bundleIdentifier();
    QGuiApplication::setDesktopFileName(identifier.value_or(QStringLiteral("com.ostrel.pellora")));

    // One process per bundle: a second start hands over before it touches anything of ours.
    ServiceContext& context = ServiceContext::current();
    LiveLaunchServices services;
    LiveStandaloneMaintenance maintenance;
    LiveAgentPanelContent agentContent;
    std::unique_ptr<AppDelegate> delegate;
    const std::unique_ptr<platform::ApplicationService> instance =
        platform::ApplicationService::create(context);
    const QString busName = ownBusName();
    AppDelegate* target = nullptr;
    platform::ApplicationService::Handlers handlers{
        [&target](const QVariantMap& data) {
            if (target) {
                target->activate(data);
            }
        },
        [&target](const QString& action, const QVariantList& parameter, const QVariantMap& data) {
            if (target) {
                target->activateAction(action, parameter, data);
            }
        }};
    switch (instance->claim(busName, std::move(handlers))) {
        case platform::ApplicationService::Claim::taken:
            if (!instance->forwardActivate(busName,
                                           platform::ApplicationService::startPlatformData())) {
                std::fprintf(stderr, "Pellora: the running Pellora did not answer.\n");
                return 1;
            }
            return 0;
        case platform::ApplicationService::Claim::owned:
        case platform::ApplicationService::Claim::alone:
            break;
    }
    // The first text measured loads the font database (fontconfig's files, an entry for every
    // font): some ten milliseconds, spent here beside the rest of start-up rather than in front
    // of the panel. The database is the application's, so the thread ends before it does.
    std::thread fonts([] { QFontDatabase::families(); });

    // The main program offers the group actions on the same connection and name at once, so a
    // caller that waited for the name finds them; made before the group store, which refreshes
    // them.
    GroupActionsService::start(context, QDBusConnection::sessionBus());

    // Made with the application, before any callback of the delegate.
    ThemeManager::shared();

    // The views reach the standalone builder through their service.
    context.install<StandaloneService>(std::make_unique<StandaloneGroupService>());
    // The settings window, made when it is first asked for (in every process).
    installSettingsScene();

    delegate = std::make_unique<AppDelegate>(
        AppDelegate::Parts{services, maintenance, agentContent,
                           [] { return LivePanelControl::make(); }, platform::Dispatch::shared()});
    target = delegate.get();
    QObject::connect(delegate.get(), &AppDelegate::quitRequested, &app,
                     [] { QCoreApplication::quit(); });
    delegate->applicationWillFinishLaunching();
    platform::Dispatch::shared().mainAsync([&delegate] { delegate->startUp(); });

    platform::TerminationSignals termination;
    QObject::connect(&termination, &platform::TerminationSignals::terminationRequested, &app,
                     [] { QCoreApplication::quit(); });

    const int status = QApplication::exec();
    fonts.join();
    return status;
}
