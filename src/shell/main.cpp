#include "platform/ServiceContext.h"
#include "platform/TerminationSignals.h"
#include "shell/GlobalHotkeyManager.h"
#include "standalone/StandaloneGroupService.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellora"));
    QApplication::setQuitOnLastWindowClosed(false);

    // The views reach the standalone builder through their service.
    pellora::ServiceContext::current().install<pellora::StandaloneService>(
        std::make_unique<pellora::StandaloneGroupService>());

    // Every process holds the hot keys, agents too.
    pellora::GlobalHotkeyManager::shared();

    pellora::platform::TerminationSignals termination;
    QObject::connect(&termination, &pellora::platform::TerminationSignals::terminationRequested,
                     &app, [] { QCoreApplication::quit(); });

    return QApplication::exec();
}
