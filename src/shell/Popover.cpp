#include "shell/Popover.h"

#include "store/PLThemeKey.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace pellora {

namespace {

constexpr int gap = 6;
constexpr double radius = 10.0;

}  // namespace

Popover::Popover(QWidget* parent) : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void Popover::setContent(QWidget* content) {
    if (content_) {
        content_->deleteLater();
    }
    content_ = content;
    layout()->addWidget(content);
}

void Popover::showAt(QWidget* anchor, Placement preferred) {
    anchor_ = anchor;
    adjustSize();
    const QRect target(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QScreen* screen = anchor->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(target.topLeft(), size());
    const int belowY = target.bottom() + 1 + gap;
    const int aboveY = target.top() - gap - height();
    const bool fitsBelow = belowY + height() <= available.bottom() + 1;
    const bool fitsAbove = aboveY >= available.top();
    int y = preferred == Placement::below ? (fitsBelow || !fitsAbove ? belowY : aboveY)
                                          : (fitsAbove || !fitsBelow ? aboveY : belowY);
    int x = target.center().x() - width() / 2;
    x = std::clamp(x, available.left(),
                   std::max(available.left(), available.right() + 1 - width()));
    y = std::clamp(y, available.top(),
                   std::max(available.top(), available.bottom() + 1 - height()));
    move(x, y);
    show();
}

void Popover::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // Rounded by its shape, so the corners are clear with or without a compositor.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), radius, radius);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PLTheme theme = plTheme(this);
    const bool dark = theme.text.lightnessF() > 0.5f;
    painter.setPen(QPen(theme.border.isValid() ? theme.border : theme.hairline, 0.5));
    const QColor glass = dark ? QColor(0x2A, 0x2A, 0x2C) : QColor(0xF6, 0xF6, 0xF6);
    painter.setBrush(
        theme.panelBG.isMaterial() || !theme.panelBG.color.isValid() ? glass : theme.panelBG.color);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void Popover::mousePressEvent(QMouseEvent* event) {
    // Outside the popover: a press on the anchor must not reopen what it closes.
    if (!rect().contains(event->position().toPoint())) {
        const bool onAnchor = anchor_ && QRect(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size())
                                             .contains(event->globalPosition().toPoint());
        setAttribute(Qt::WA_NoMouseReplay, onAnchor);
    }
    QFrame::mousePressEvent(event);
}

void Popover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    Q_EMIT closed();
}

}  // namespace pellora
