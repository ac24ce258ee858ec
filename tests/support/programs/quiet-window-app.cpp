// A window that asks not to be focused when it comes up (Qt then sets its _NET_WM_USER_TIME to
// 0), so that only a request can bring it to the front.
//   quiet-window-app [--title TEXT]
// It notes "painted" in $PELLORA_RECORD_DIR/<pid>.events once its window was first drawn and
// sent to the server, when that variable is set. Closing the window ends the program.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QLabel>
#include <QTimer>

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

class Window : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        if (!painted_) {
            painted_ = true;
            QTimer::singleShot(0, [] { note("painted"); });
        }
    }

private:
    bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("title"), QStringLiteral("Window title."),
                      QStringLiteral("text"), QStringLiteral("Quiet Window")});
    parser.process(app);

    Window window(parser.value(QStringLiteral("title")));
    window.setWindowTitle(parser.value(QStringLiteral("title")));
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setAlignment(Qt::AlignCenter);
    window.resize(360, 200);
    window.show();
    return QApplication::exec();
}
