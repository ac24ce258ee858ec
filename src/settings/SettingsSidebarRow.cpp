/*
 * Turns pointer events into a background fill and a clicked signal. Entering and leaving start an
 * animation whose value is kept in hoverLevel_, which paintEvent() reads unless the row is
 * selected. A press only arms the row; the release decides whether it was a click.
 */
#include "settings/SettingsSidebarRow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace pellora {

SettingsSidebarRow::SettingsSidebarRow(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    setContentsMargins(8, 6, 8, 6);
    hoverAnimation_.setDuration(hoverMilliseconds);
    hoverAnimation_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&hoverAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        hoverLevel_ = v.toReal();
        update();
    });
}

void SettingsSidebarRow::setSelected(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        update();
    }
}

void SettingsSidebarRow::setHovered(bool hovered) {
    if (hovered_ == hovered) {
        return;
    }
    hovered_ = hovered;
    hoverAnimation_.stop();
    // Starts from the level now shown, so a pointer that leaves at 0.4 fades from 0.4 to 0 without
    // a jump.
    hoverAnimation_.setStartValue(hoverLevel_);
    hoverAnimation_.setEndValue(hovered ? 1.0 : 0.0);
    hoverAnimation_.start();
}

void SettingsSidebarRow::paintEvent(QPaintEvent*) {
    // Selection overrides the animation. Halfway through a hover the fill's alpha is 0.08 × 0.5 =
    // 0.04.
    const qreal level = selected_ ? 1.0 : hoverLevel_;
    if (level <= 0) {
        return;
    }
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(fillOpacity * level);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, fill);
}

void SettingsSidebarRow::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QWidget::enterEvent(event);
}

void SettingsSidebarRow::leaveEvent(QEvent* event) {
    setHovered(false);
    QWidget::leaveEvent(event);
}

void SettingsSidebarRow::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void SettingsSidebarRow::mouseReleaseEvent(QMouseEvent* event) {
    // The pressed widget gets the release even when the pointer has left it, so dragging off the
    // row cancels the click.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) {
        // The base handler still runs after this, so a slot must not delete the row directly.
        Q_EMIT clicked();
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace pellora
