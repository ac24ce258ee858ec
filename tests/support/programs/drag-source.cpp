// A window that starts a drag of files when pressed, for drop tests on a real display.
//   drag-source PATH...
// The drag carries the paths as text/uri-list and offers a copy. Once the window is shown it
// prints "ready X Y" (the window's centre on the screen) on its standard output; when the drag
// ends it prints "dropped" or "refused". Closing the window ends the program.
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

class Source : public QLabel {
public:
    explicit Source(QList<QUrl> urls) : urls_(std::move(urls)) {
        setText(QStringLiteral("Drag me"));
        setAlignment(Qt::AlignCenter);
        setWindowTitle(QStringLiteral("drag-source"));
        resize(160, 100);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            return;
        }
        auto* data = new QMimeData;
        data->setUrls(urls_);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf(action == Qt::CopyAction ? "dropped\n" : "refused\n");
        std::fflush(stdout);
    }
    void showEvent(QShowEvent* event) override {
        QLabel::showEvent(event);
        // Reported once the window manager has placed it.
        QTimer::singleShot(300, this, [this] {
            const QPoint centre = mapToGlobal(rect().center());
            std::printf("ready %d %d\n", centre.x(), centre.y());
            std::fflush(stdout);
        });
    }

private:
    QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (const QString& path : app.arguments().mid(1)) {
        urls.append(QUrl::fromLocalFile(path));
    }
    Source source(urls);
    source.move(0, 0);
    source.show();
    return app.exec();
}
