/*
 * Draws a symbol and a label over a hover fill and runs a callback on a left click. The label's
 * text drives the size hints, and the width the layout then grants decides how much of the label
 * is drawn and whether a tooltip carries the rest. Hovering runs a tween from 0 to 1 that both the
 * fill and the symbol's colour read when painting.
 */
#include "panel/PLToolButton.h"

#include "panel/SpringEasing.h"
#include "shell/SpecFont.h"
#include "shell/Symbols.h"
#include "store/PLThemeKey.h"

#include <QMouseEvent>
#include <QPainter>

namespace pellora {

namespace {

constexpr int symbolSize = 11;
constexpr int labelPoints = 13;
constexpr int gap = 7;
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 6;
constexpr double radius = 7.0;

}  // namespace

PLToolButton::PLToolButton(const QString& symbol, const QString& label, Action action,
                           QWidget* parent)
    : QWidget(parent),
      symbol_(symbol),
      label_(label),
      action_(std::move(action)),
      hoverFill_(this) {
    // Set on the widget itself, so that the size hints, the eliding and the painter all measure
    // with the same font.
    setFont(specFont(labelPoints));
    // Wider never; narrower down to the symbol and an ellipsis when the toolbar is short of room.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(label_);
}

void PLToolButton::setFace(const QString& symbol, const QString& label) {
    if (symbol == symbol_ && label == label_) {
        return;
    }
    symbol_ = symbol;
    label_ = label;
    setAccessibleName(label_);
    // The size hint depends on the label, so the layout has to ask again.
    updateGeometry();
    // Done here as well as on a resize, since a new label may leave the width as it was and bring
    // no resize event.
    updateToolTip();
    update();
}

QRect PLToolButton::labelRect() const {
    // The label starts at 10 + 11 + 7 = 28 and leaves 10 free on the right: a button 100 wide
    // gives it 62. Below a width of 38 the result is negative, which shownLabel() raises to 0.
    return {horizontalPadding + symbolSize + gap, 0,
            width() - horizontalPadding * 2 - symbolSize - gap, height()};
}

QString PLToolButton::shownLabel() const {
    return fontMetrics().elidedText(label_, Qt::ElideRight, std::max(0, labelRect().width()));
}

void PLToolButton::updateToolTip() {
    // A cut label stays readable on hover.
    setToolTip(shownLabel() == label_ ? QString() : label_);
}

void PLToolButton::resizeEvent(QResizeEvent*) {
    updateToolTip();
}

QSize PLToolButton::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    const int content = std::max(symbolSize, metrics.height());
    return {horizontalPadding + symbolSize + gap + metrics.horizontalAdvance(label_) +
                horizontalPadding,
            verticalPadding + content + verticalPadding};
}

QSize PLToolButton::minimumSizeHint() const {
    const QSize full = sizeHint();
    // The sizeHint() sum with only an ellipsis for the label, which is the least that elided text
    // needs.
    return {horizontalPadding + symbolSize + gap +
                fontMetrics().horizontalAdvance(QString(QChar(0x2026))) + horizontalPadding,
            full.height()};
}

void PLToolButton::setHovered(bool hovered) {
    // A repeated enter or leave does not restart the tween.
    if (hovered != isHovered_) {
        isHovered_ = hovered;
        hoverFill_.animateTo(hovered ? 1.0 : 0.0, easeOutDuration, easeOut());
    }
}

void PLToolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PLTheme theme = plTheme(this);
    const double hover = hoverFill_.value();
    if (hover > 0) {
        QColor fill = theme.toolHover;
        // Scales the theme colour's own alpha: a fill of alpha 0.5 is drawn at 0.25 halfway
        // through the tween.
        fill.setAlphaF(fill.alphaF() * static_cast<float>(hover));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    const QImage image = Symbols::shared().image(symbol_, symbolSize,
                                                 Tween::blend(theme.text, PLTheme::accent(), hover),
                                                 devicePixelRatioF());
    painter.drawImage(QPointF(horizontalPadding, (height() - symbolSize) / 2.0), image);
    painter.setPen(theme.text);
    painter.drawText(labelRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     shownLabel());
}

void PLToolButton::enterEvent(QEnterEvent*) {
    setHovered(true);
}

void PLToolButton::leaveEvent(QEvent*) {
    setHovered(false);
}

void PLToolButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        event->accept();
    }
}

void PLToolButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const bool click = pressed_ && rect().contains(event->position().toPoint());
    // Cleared before the action runs, so the next release needs a press of its own.
    pressed_ = false;
    // The keys are those of this click, never what was last seen of them.
    if (click && action_) {
        // An empty action is passed over above, because calling an empty std::function throws.
        action_(event->modifiers());
    }
}

}  // namespace pellora
