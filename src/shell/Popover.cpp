/*
 * Draws a bubble with an arrow beside its anchor and fits it to the screen. popup calls place,
 * which derives the side, the position and the arrow's offset from the anchor's global rectangle,
 * then shows the window and gives the content focus. placement_ and arrowX_ are the shared state:
 * bubbleRect and arrowTip read them, shape joins the results, and both painting and the optional
 * mask use that one outline. Hiding the window emits closed.
 */
#include "shell/Popover.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace pellora {

Popover::Popover(QWidget* anchor)
    : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      anchor_(anchor) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, arrowHeight, 0, 0);
    layout->setSpacing(0);
}

void Popover::setContent(QWidget* content) {
    if (content_) {
        // Deferred deletion keeps the old content alive until the event loop runs again, so it may
        // be replaced from within one of its own handlers.
        content_->deleteLater();
    }
    content_ = content;
    if (content) {
        layout()->addWidget(content);
    }
}

void Popover::setShapedByMask(bool masked) {
    masked_ = masked;
    if (masked) {
        // The outline is rounded to whole pixels here, since a mask either shows a pixel or cuts
        // it.
        setMask(QRegion(shape().toFillPolygon().toPolygon()));
    } else {
        clearMask();
    }
}

QRect Popover::bubbleRect() const {
    // The strip left out is the arrow's, on the side that faces the anchor.
    return placement_ == Placement::below ? rect().adjusted(0, arrowHeight, 0, 0)
                                          : rect().adjusted(0, 0, 0, -arrowHeight);
}

QPointF Popover::arrowTip() const {
    return placement_ == Placement::below ? QPointF(arrowX_, 0) : QPointF(arrowX_, height());
}

void Popover::place(Placement preferred) {
    if (!anchor_) {
        return;
    }
    // The least width is 2 * 10 + 20 = 40, just enough for the arrow's base between two rounded
    // corners. The arrow's height is in the hint through the layout margins, on whichever side it
    // lies, so the size holds before the side is chosen.
    const QSize size = layout()->sizeHint().expandedTo(QSize(2 * cornerRadius + arrowWidth, 0));
    const QRect anchorRect(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    QScreen* screen = QGuiApplication::screenAt(anchorRect.center());
    if (!screen) {
        screen = anchor_->screen();
    }
    // With no screen the rectangle is invalid: both sides then count as fitting and x is not
    // clamped.
    const QRect available = screen ? screen->availableGeometry() : QRect();

    // QRect's bottom is its last row inside: an anchor at y 100 with height 20 ends at 119, so the
    // popover starts at 120.
    const int belowY = anchorRect.bottom() + 1;
    const int aboveY = anchorRect.top() - size.height();
    const bool fitsBelow = !available.isValid() || belowY + size.height() <= available.bottom() + 1;
    const bool fitsAbove = !available.isValid() || aboveY >= available.top();
    placement_ = preferred;
    if (preferred == Placement::below && !fitsBelow && fitsAbove) {
        placement_ = Placement::above;
    } else if (preferred == Placement::above && !fitsAbove && fitsBelow) {
        placement_ = Placement::below;
    }
    const int y = placement_ == Placement::below ? belowY : aboveY;
    int x = anchorRect.center().x() - size.width() / 2;
    if (available.isValid()) {
        // The upper bound is kept from falling below the lower, which std::clamp requires; a
        // bubble wider than the screen starts at its left edge.
        x = std::clamp(x, available.left(),
                       std::max(available.left(), available.right() + 1 - size.width()));
    }
    // The arrow keeps pointing at the anchor while the bubble is pushed inside the screen.
    const qreal inset = cornerRadius + arrowWidth / 2.0;
    // The tip stays at least 10 + 10 = 20 from either side, so the arrow's base never runs into a
    // rounded corner.
    arrowX_ = std::clamp<qreal>(anchorRect.center().x() + 0.5 - x, inset,
                                std::max(inset, size.width() - inset));

    auto* box = static_cast<QVBoxLayout*>(layout());
    box->setContentsMargins(0, placement_ == Placement::below ? arrowHeight : 0, 0,
                            placement_ == Placement::above ? arrowHeight : 0);
    // Comes last because a resize can rebuild the mask, which reads placement_ and arrowX_, and
    // lays out the content with the margins just set.
    setGeometry(QRect(QPoint(x, y), size));
}

void Popover::popup() {
    popup(Placement::below);
}

void Popover::popup(Placement preferred) {
    place(preferred);
    show();
    raise();
    activateWindow();
    if (content_) {
        content_->setFocus(Qt::PopupFocusReason);
    }
}

QPainterPath Popover::shape() const {
    const QRectF bubble = bubbleRect();
    QPainterPath path;
    path.addRoundedRect(bubble, cornerRadius, cornerRadius);
    QPainterPath arrow;
    const QPointF tip = arrowTip();
    // The base lies one pixel inside the bubble so that the two shapes overlap and unite into one
    // outline, with no line across the arrow's foot.
    const qreal base = placement_ == Placement::below ? bubble.top() + 1 : bubble.bottom() - 1;
    arrow.moveTo(tip.x() - arrowWidth / 2.0, base);
    arrow.lineTo(tip);
    arrow.lineTo(tip.x() + arrowWidth / 2.0, base);
    arrow.closeSubpath();
    return path.united(arrow);
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = shape();
    painter.fillPath(path, palette().window());
    QColor edge = palette().windowText().color();
    edge.setAlphaF(0.15f);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(path);
}

void Popover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Popover::mousePressEvent(QMouseEvent* event) {
    if (!rect().contains(event->position().toPoint()) && anchor_) {
        const QPoint onAnchor = anchor_->mapFromGlobal(event->globalPosition().toPoint());
        if (anchor_->rect().contains(onAnchor)) {
            // The click that closes the popover must not press the anchor again.
            setAttribute(Qt::WA_NoMouseReplay);
        }
    }
    // The base class closes a pop-up on a press outside it, so the replay attribute has to be set
    // before this call.
    QWidget::mousePressEvent(event);
}

void Popover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    Q_EMIT closed();
}

void Popover::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (masked_) {
        setShapedByMask(true);
    }
}

}  // namespace pellora
