// screen-grab FILE.png: saves what the display shows, for looking at a whole desktop in tests.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: screen-grab FILE.png\n", stderr);
        return 1;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fputs("screen-grab: nothing saved\n", stderr);
        return 2;
    }
    return 0;
}
