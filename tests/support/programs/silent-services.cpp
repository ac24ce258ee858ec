// A hung desktop service on the session bus: it owns every name given on its command line and
// takes every call made to it, on any object, without ever answering.
//   silent-services NAME...
// Prints "ready" once all the names are owned. The program ends when its standard input closes.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QSocketNotifier>

#include <unistd.h>
#include <cstdio>

namespace {

class Silence : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // Taken, so QtDBus sends no error back either.
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    Silence silence;
    if (!bus.registerVirtualObject(QStringLiteral("/"), &silence, QDBusConnection::SubPath)) {
        std::fprintf(stderr, "silent-services: cannot serve /\n");
        return 1;
    }
    const QStringList names = QCoreApplication::arguments().mid(1);
    for (const QString& name : names) {
        if (!bus.registerService(name)) {
            std::fprintf(stderr, "silent-services: %s is taken\n", name.toUtf8().constData());
            return 1;
        }
    }
    std::puts("ready");
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return QCoreApplication::exec();
}
