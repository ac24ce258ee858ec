#include "platform/ServiceContext.h"
#include "platform/TerminationSignals.h"
#include "shell/GlobalHotkeyManager.h"
#include "shell/GroupActionsForwarder.h"
#include "shell/GroupActionsService.h"
#include "shell/StatusBarController.h"
#include "standalone/StandaloneGroupService.h"

#include <QApplication>

int main(int argc, char** argv) {
    // A group action from the command line goes to the running program; this process ends.
    if (const auto request = pellora::GroupActionsForwarder::requestFrom(argc, argv)) {
        QCoreApplication forwarder(argc, argv);
        return pellora::GroupActionsForwarder::forward(*request);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellora"));
    QApplication::setQuitOnLastWindowClosed(false);

    // The views reach the standalone builder through their service.
    pellora::ServiceContext::current().install<pellora::StandaloneService>(
        std::make_unique<pellora::StandaloneGroupService>());

    // The main program offers the group actions; first, for the group store refreshes them.
    pellora::GroupActionsService::start(pellora::ServiceContext::current(),
                                        QDBusConnection::sessionBus());

    // Every process holds the hot keys, agents too.
    pellora::GlobalHotkeyManager::shared();
    // The tray item: the main program's only, none in a standalone group application.
    const auto statusBar = pellora::StatusBarController::startUp();

    pellora::platform::TerminationSignals termination;
    QObject::connect(&termination, &pellora::platform::TerminationSignals::terminationRequested,
                     &app, [] { QCoreApplication::quit(); });

    return QApplication::exec();
}
