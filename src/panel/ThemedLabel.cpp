/*
 * Draws a single line of text, elided to the current width, with its colour looked up at each
 * paint. Changes to the text or font also announce a new size to the layout, while colour and
 * alignment only repaint.
 */
#include "panel/ThemedLabel.h"

#include "store/PLThemeKey.h"

#include <QEvent>
#include <QPainter>

namespace pellora {

ThemedLabel::ThemedLabel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ThemedLabel::ThemedLabel(const QString& text, const QFont& font, ColorRole role, QWidget* parent)
    : ThemedLabel(parent) {
    setFont(font);
    text_ = text;
    role_ = role;
}

void ThemedLabel::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    updateGeometry();
    update();
}

void ThemedLabel::setColorRole(ColorRole role) {
    if (role != role_) {
        role_ = role;
        update();
    }
}

void ThemedLabel::setAlignment(Qt::Alignment alignment) {
    // Vertical bits are dropped so they cannot clash with the vertical centring added in
    // paintEvent.
    alignment_ = alignment & Qt::AlignHorizontal_Mask;
    update();
}

QString ThemedLabel::shownText() const {
    // One line: a name with line breaks shows them as spaces.
    QString line = text_;
    // Each character is replaced on its own, so a CR LF pair becomes two spaces.
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return fontMetrics().elidedText(line, Qt::ElideRight, width());
}

QSize ThemedLabel::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    // The spare pixel keeps a label of this width from eliding its text over rounding.
    return {metrics.horizontalAdvance(text_) + 1, metrics.height()};
}

QSize ThemedLabel::minimumSizeHint() const {
    // Zero width lets a layout squeeze the label; the text then elides.
    return {0, fontMetrics().height()};
}

void ThemedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(plTheme(this).*role_);
    painter.setFont(font());
    painter.drawText(rect(), static_cast<int>(alignment_ | Qt::AlignVCenter | Qt::TextSingleLine),
                     shownText());
}

void ThemedLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // Both size hints come from the font's metrics.
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

}  // namespace pellora
