// A small application with one window, for the workspace's display tests.
//   window-app [--title TEXT] [--bus-name NAME] [--no-activate]
// Qt gives the window its _NET_WM_PID. With --no-activate the window asks not to be focused when
// it comes up (Qt then sets its _NET_WM_USER_TIME to 0), so that only a request can bring it to
// the front. With --bus-name it owns that name on the session bus and
// answers org.freedesktop.Application there. It notes what happens to it, one line each
// ("started", "painted" once its window was first drawn and sent to the server, "activated",
// "closed"), in $PELLORA_RECORD_DIR/<pid>.events when that is set.
// Closing the window ends the program.
#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QVariantMap>

#include <unistd.h>

namespace {

void note(const char* event) {
    const QByteArray folder = qgetenv("PELLORA_RECORD_DIR");
    if (folder.isEmpty()) {
        return;
    }
    QFile file(QFile::decodeName(folder + '/' + QByteArray::number(::getpid()) + ".events"));
    if (file.open(QIODevice::Append)) {
        file.write(QByteArray(event) + '\n');
    }
}

class Application : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    using QObject::QObject;

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QVariantMap&) { note("activated"); }
    Q_SCRIPTABLE void Open(const QStringList&, const QVariantMap&) { note("opened"); }
};

class Window : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        if (!painted_) {
            painted_ = true;
            // The drawing reaches the server after this event; note it on the next turn.
            QTimer::singleShot(0, [] { note("painted"); });
        }
    }
    void closeEvent(QCloseEvent* event) override {
        note("closed");
        QLabel::closeEvent(event);
    }

private:
    bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("title"), QStringLiteral("Window title."),
                      QStringLiteral("text"), QStringLiteral("Window App")});
    parser.addOption(
        {QStringLiteral("bus-name"), QStringLiteral("Name to own."), QStringLiteral("name")});
    parser.addOption({QStringLiteral("no-activate"), QStringLiteral("Come up without focus.")});
    parser.process(app);

    Application adaptor;
    if (parser.isSet(QStringLiteral("bus-name"))) {
        const QString name = parser.value(QStringLiteral("bus-name"));
        QString path = QLatin1Char('/') + name;
        path.replace(QLatin1Char('.'), QLatin1Char('/'))
            .replace(QLatin1Char('-'), QLatin1Char('_'));
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.registerObject(path, &adaptor, QDBusConnection::ExportScriptableSlots);
        bus.registerService(name);
    }

    Window window(parser.value(QStringLiteral("title")));
    window.setWindowTitle(parser.value(QStringLiteral("title")));
    window.setAlignment(Qt::AlignCenter);
    if (parser.isSet(QStringLiteral("no-activate"))) {
        window.setAttribute(Qt::WA_ShowWithoutActivating);
    }
    window.setStyleSheet(QStringLiteral("font-size: 20px; background: #dfe8f5;"));
    window.resize(360, 200);
    window.show();
    note("started");
    return QApplication::exec();
}

#include "window-app.moc"
