// Posts distributed notices given as NAME OBJECT pairs on the command line, in order, through the
// process's shared center, then waits until its own last notice comes back from the bus, so that
// every other observer has been sent all of them before it exits.
// Exit status: 0 all posted; 2 no bus (posting was a no-op); 1 usage or the notice never came back.
#include "platform/DistributedNotificationCenter.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty() || arguments.size() % 2 != 0) {
        std::fputs("usage: notice-poster NAME OBJECT [NAME OBJECT...]\n", stderr);
        return 1;
    }
    auto& center = pellora::platform::DistributedNotificationCenter::shared();
    const QString lastName = arguments.at(arguments.size() - 2);
    const QString lastObject = arguments.at(arguments.size() - 1);
    bool echoed = false;
    const auto token =
        center.addObserver(lastName, lastObject, [&](const QString&, const QString&) {
            echoed = true;
            QCoreApplication::quit();
        });
    for (qsizetype i = 0; i < arguments.size(); i += 2) {
        center.post(arguments.at(i), arguments.at(i + 1));
    }
    if (!token) {
        std::puts("no bus");
        return 2;
    }
    // Not a measure of speed: only a bound for a bus that never answers.
    QTimer::singleShot(30000, &app, &QCoreApplication::quit);
    QCoreApplication::exec();
    std::puts(echoed ? "posted" : "not echoed");
    return echoed ? 0 : 1;
}
