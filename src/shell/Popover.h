#pragma once

#include <QPointer>
#include <QWidget>

namespace pellora {

// A frameless pop-up bubble attached to an anchor widget, with an arrow pointing at it. It opens
// below the anchor, or above it when there is no room below, and closes on a click outside it,
// on Escape, or when its owner closes it. A click on the anchor that closes it does not reach
// the anchor, so the button that opened it never opens it again at once.
//
// The popover is a child of the anchor: it goes with it, and the views inside find the
// anchor's palette.
class Popover : public QWidget {
    Q_OBJECT
public:
    enum class Placement { below, above };

    static constexpr int arrowWidth = 20;
    static constexpr int arrowHeight = 9;
    static constexpr qreal cornerRadius = 10;

    explicit Popover(QWidget* anchor);

    // Takes ownership of `content`; its size hint gives the bubble's size.
    void setContent(QWidget* content);
    QWidget* content() const { return content_.data(); }
    QWidget* anchor() const { return anchor_.data(); }

    // Without a compositor a translucent window shows black corners; a mask cuts the shape.
    void setShapedByMask(bool masked);

    // Places the bubble by the anchor on the anchor's screen and shows it.
    void popup();
    // Places the bubble on the preferred side when it fits there, else on the other side when
    // it fits there, else on the preferred side.
    void popup(Placement preferred);
    Placement placement() const { return placement_; }
    // The arrow's tip, in the popover's coordinates.
    QPointF arrowTip() const;
    QRect bubbleRect() const;

Q_SIGNALS:
    // The popover closed, whatever closed it.
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPainterPath shape() const;
    void place(Placement preferred);

    QPointer<QWidget> anchor_;
    QPointer<QWidget> content_;
    Placement placement_ = Placement::below;
    qreal arrowX_ = 0;
    bool masked_ = false;
};

}  // namespace pellora
