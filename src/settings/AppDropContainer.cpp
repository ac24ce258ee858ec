/*
 * Wraps a widget and takes applications dropped on it from elsewhere, while drags that began
 * inside the widget are left to it. An event filter does the work: an outside drag turns the
 * targeted handler on when it enters and off when it leaves or drops. The dropped locations are
 * then filtered by readAppURLs(), and the URL handler is called only if some remain.
 */
#include "settings/AppDropContainer.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSet>
#include <QVBoxLayout>

namespace pellora {

DropPayload DropPayload::from(const QMimeData& data) {
    return DropPayload{data.hasUrls() ? data.urls() : QList<QUrl>()};
}

AppDropContainer::AppDropContainer(QWidget* content, URLsHandler onURLs,
                                   TargetedHandler setTargeted, QWidget* parent)
    : QWidget(parent),
      content_(content),
      onURLs_(std::move(onURLs)),
      setTargeted_(std::move(setTargeted)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    auto* scrolling = qobject_cast<QAbstractScrollArea*>(content);
    // A scroll area gets its drag events on the viewport, so a filter on the area itself would
    // miss them.
    target_ = scrolling ? scrolling->viewport() : content;
    target_->setAcceptDrops(true);
    target_->installEventFilter(this);
}

void AppDropContainer::setHandlers(URLsHandler onURLs, TargetedHandler setTargeted) {
    onURLs_ = std::move(onURLs);
    setTargeted_ = std::move(setTargeted);
}

bool AppDropContainer::isApplicationURL(const QUrl& url) {
    if (!url.isLocalFile()) {
        return false;
    }
    // Cleaning removes a trailing slash, without which "/opt/Foo.app/" would have an empty file
    // name. The size tests below refuse a bare ".app" or ".desktop".
    const QString name = QFileInfo(QDir::cleanPath(url.toLocalFile())).fileName();
    // Exactly these endings: "Foo.DESKTOP" or "Foo.App" is no application.
    return (name.endsWith(QLatin1String(".app")) && name.size() > 4) ||
           (name.endsWith(QLatin1String(".desktop")) && name.size() > 8);
}

QList<QUrl> AppDropContainer::readAppURLs(const DropPayload& payload) {
    QList<QUrl> found;
    QSet<QString> taken;
    for (const QUrl& url : payload.urls) {
        if (!isApplicationURL(url)) {
            continue;
        }
        // "/opt/Foo.app/" and "/opt/./Foo.app" both clean to "/opt/Foo.app" and give one entry, at
        // the place of the first.
        const QString path = QDir::cleanPath(url.toLocalFile());
        if (taken.contains(path)) {
            continue;
        }
        taken.insert(path);
        found.append(QUrl::fromLocalFile(path));
    }
    return found;
}

bool AppDropContainer::isInternalSource(const QObject* source, const QWidget* content) {
    // A drag from another program has no source object, so the loop does not run and the drag
    // counts as external.
    for (const QObject* object = source; object; object = object->parent()) {
        if (object == content) {
            return true;
        }
    }
    return false;
}

void AppDropContainer::targeted(bool on) {
    if (setTargeted_) {
        setTargeted_(on);
    }
}

bool AppDropContainer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != target_) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // The enter event derives from the move event, so one cast serves both.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (isInternalSource(drag->source(), content_)) {
                // Returning false passes the event on to the widget, which handles its own drags.
                return false;
            }
            // Anything from elsewhere is offered a copy; only the drop decides what is usable.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            if (event->type() == QEvent::DragEnter) {
                targeted(true);
            }
            return true;
        }
        case QEvent::DragLeave:
            // A leave event does not tell its source, so this also runs for the widget's own
            // drags: the handler must bear an "off" without an "on" before it.
            targeted(false);
            return false;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (isInternalSource(drop->source(), content_)) {
                return false;
            }
            targeted(false);
            const QList<QUrl> urls = drop->mimeData()
                                         ? readAppURLs(DropPayload::from(*drop->mimeData()))
                                         : QList<QUrl>();
            if (urls.isEmpty()) {
                // Refused but still consumed, so the widget does not see a foreign drop it might
                // try to handle.
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // A copy: the editor may replace these handlers while it takes the locations.
            if (const URLsHandler handler = onURLs_) {
                handler(urls);
            }
            return true;
        }
        default:
            return QWidget::eventFilter(watched, event);
    }
}

}  // namespace pellora
