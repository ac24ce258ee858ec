#pragma once

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QMimeData;

namespace pellora {

// What a drop carries, as far as applications go: the dragged locations in order.
struct DropPayload {
    QList<QUrl> urls;

    static DropPayload from(const QMimeData& data);
};

// Makes the group editor's list a place to drop applications on: every drag from elsewhere is
// offered a copy and lights the list up; a drop hands over the applications it carries as
// locations, in order, without repeats. Drags of the list's own rows stay the list's (moves).
class AppDropContainer : public QWidget {
    Q_OBJECT

public:
    using URLsHandler = std::function<void(const QList<QUrl>&)>;
    using TargetedHandler = std::function<void(bool)>;

    AppDropContainer(QWidget* content, URLsHandler onURLs, TargetedHandler setTargeted,
                     QWidget* parent = nullptr);

    QWidget* content() const { return content_.data(); }
    // The widget that receives the drag events: the content's viewport when it scrolls.
    QWidget* dropTarget() const { return target_.data(); }
    // The handlers of the editor's current state.
    void setHandlers(URLsHandler onURLs, TargetedHandler setTargeted);

    // The locations of applications among the payload's: local bundle folders ending exactly
    // in ".app" and desktop entries ending exactly in ".desktop", in order, each once.
    static QList<QUrl> readAppURLs(const DropPayload& payload);
    static bool isApplicationURL(const QUrl& url);
    // Whether a drag comes from the content itself (a row being moved).
    static bool isInternalSource(const QObject* source, const QWidget* content);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void targeted(bool on);

    QPointer<QWidget> content_;
    QPointer<QWidget> target_;
    URLsHandler onURLs_;
    TargetedHandler setTargeted_;
};

}  // namespace pellora
