#include "shell/Popover.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace pellora {

Popover::Placement Popover::place(const QRect& anchor, const QSize& size, const QRect& available) {
    Placement placement;
    const int roomBelow = available.bottom() - anchor.bottom();
    const int roomAbove = anchor.top() - available.top();
    placement.below = roomBelow >= size.height() || roomBelow >= roomAbove;
    const int top = placement.below ? anchor.bottom() + 1 : anchor.top() - size.height();
    const int centre = anchor.center().x();
    int left = centre - size.width() / 2;
    left = std::max(available.left(), std::min(left, available.right() + 1 - size.width()));
    placement.frame = QRect(QPoint(left, top), size);
    const int margin = cornerRadius + arrowHalfWidth;
    placement.arrowX = std::clamp(centre - left, margin, std::max(margin, size.width() - margin));
    return placement;
}

Popover::Popover(QWidget* content, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint),
      content_(content),
      layout_(new QVBoxLayout(this)) {
    // The closing click belongs to the closing.
    setAttribute(Qt::WA_NoMouseReplay);
    layout_->setSpacing(0);
    layout_->setSizeConstraint(QLayout::SetFixedSize);
    layout_->addWidget(content_);
    applyPlacement(placement_);
}

void Popover::applyPlacement(const Placement& placement) {
    placement_ = placement;
    layout_->setContentsMargins(1, placement_.below ? arrowHeight + 1 : 1, 1,
                                placement_.below ? 1 : arrowHeight + 1);
}

void Popover::popUp(QWidget* anchor) {
    // The side decides the margins, and so the size: measure with the arrow on top first.
    applyPlacement(Placement{});
    layout_->activate();
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : anchorRect;
    const Placement placement = place(anchorRect, sizeHint(), available);
    applyPlacement(placement);
    layout_->activate();
    setGeometry(placement.frame);
    setMask(QRegion(outline().toFillPolygon().toPolygon()));
    show();
}

QPainterPath Popover::outline() const {
    const QRectF body = QRectF(rect()).adjusted(0, placement_.below ? arrowHeight : 0, 0,
                                                placement_.below ? 0 : -arrowHeight);
    QPainterPath path;
    path.addRoundedRect(body, cornerRadius, cornerRadius);
    QPainterPath arrow;
    const double x = placement_.arrowX;
    if (placement_.below) {
        arrow.moveTo(x - arrowHalfWidth, body.top() + 1);
        arrow.lineTo(x, 0);
        arrow.lineTo(x + arrowHalfWidth, body.top() + 1);
    } else {
        arrow.moveTo(x - arrowHalfWidth, body.bottom() - 1);
        arrow.lineTo(x, height());
        arrow.lineTo(x + arrowHalfWidth, body.bottom() - 1);
    }
    arrow.closeSubpath();
    return path.united(arrow);
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = outline();
    painter.fillPath(path, palette().window());
    // Twice as wide as the border: the mask cuts off the outer half.
    painter.setPen(QPen(palette().mid(), 2));
    painter.drawPath(path);
}

void Popover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    Q_EMIT closed();
}

}  // namespace pellora
