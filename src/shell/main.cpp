#include "platform/TerminationSignals.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellora"));
    QApplication::setQuitOnLastWindowClosed(false);

    pellora::platform::TerminationSignals termination;
    QObject::connect(&termination, &pellora::platform::TerminationSignals::terminationRequested,
                     &app, [] { QCoreApplication::quit(); });

    return QApplication::exec();
}
