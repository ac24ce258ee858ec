#pragma once

#include <QFrame>
#include <QPointer>

namespace pellora {

// A small window attached to a widget, below it when there is room, else above it (or the
// reverse when asked), that closes when the user clicks anywhere outside it. A click on the
// widget it is attached to closes it without reaching that widget, so a button that opened it
// closes it with a second click. Deletes nothing by itself.
class Popover : public QFrame {
    Q_OBJECT
public:
    explicit Popover(QWidget* parent = nullptr);

    // The content, laid out to fill the popover; owned by it.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    enum class Placement { below, above };
    // Shows the popover at `anchor`, on the preferred side when it fits on the anchor's screen.
    void showAt(QWidget* anchor, Placement preferred = Placement::below);

Q_SIGNALS:
    // After it closed, whatever closed it.
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* content_ = nullptr;
    QPointer<QWidget> anchor_;
};

}  // namespace pellora
