/*
 * Draws a square with the emoji its binding returns and toggles the picker popover on a click. The
 * button stores no emoji of its own: it reads the binding at each paint, and a pick writes through
 * a wrapped setter that also requests a repaint.
 */
#include "shell/EmojiPickerButton.h"

#include "shell/EmojiPickerView.h"
#include "shell/Popover.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace pellora {

EmojiPickerButton::EmojiPickerButton(Binding<QString> selection, QWidget* parent)
    : QAbstractButton(parent), selection_(std::move(selection)) {
    setFixedSize(side, side);
    setToolTip(QStringLiteral("Change icon"));
    connect(this, &QAbstractButton::clicked, this, [this] {
        EmojiPickerView::togglePicker(picker_, this, {selection_.get, [this](const QString& emoji) {
                                                          selection_.set(emoji);
                                                          update();
                                                      }});
    });
}

bool EmojiPickerButton::showPicker() const {
    // The pointer clears itself when the popover is deleted, but a closed popover can exist a
    // little longer, so visibility is tested too.
    return picker_ && picker_->isVisible();
}

void EmojiPickerButton::paintBackground(QPainter& painter, const QRectF& rect,
                                        const QPalette& palette) {
    QColor fill = palette.color(QPalette::PlaceholderText);
    QColor border = fill;
    // Scaling keeps the palette colour's own transparency: an alpha of 0.5 gives 0.04 for the fill
    // and 0.125 for the border.
    fill.setAlphaF(fill.alphaF() * 0.08f);
    border.setAlphaF(border.alphaF() * 0.25f);
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(border, 1));
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the line within the
    // square; the radius shrinks equally, from 12 to 11.5.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5,
                            cornerRadius - 0.5);
}

void EmojiPickerButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBackground(painter, QRectF(rect()), palette());
    // Text from a backup may be long: one line, elided inside the square.
    const QFont font = EmojiPickerView::emojiFont(emojiPoints);
    const QString text = selection_.get ? selection_.get() : QString();
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetrics(font).elidedText(text, Qt::ElideRight, width()));
}

}  // namespace pellora
