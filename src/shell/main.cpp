#include "platform/TerminationSignals.h"
#include "shell/GlobalHotkeyManager.h"
#include "shell/StatusBarController.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellora"));
    QApplication::setQuitOnLastWindowClosed(false);

    // Every process holds the hot keys, agents too.
    pellora::GlobalHotkeyManager::shared();
    // The tray item: the main program's only, none in a standalone group application.
    const auto statusBar = pellora::StatusBarController::startUp();

    pellora::platform::TerminationSignals termination;
    QObject::connect(&termination, &pellora::platform::TerminationSignals::terminationRequested,
                     &app, [] { QCoreApplication::quit(); });

    return QApplication::exec();
}
