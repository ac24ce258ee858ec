/*
 * Paints one symbol from the shared table, looking up its colour and the screen's pixel ratio at
 * each paint. The setters repaint only on a real change.
 */
#include "panel/SymbolView.h"

#include "shell/Symbols.h"
#include "store/PLThemeKey.h"

#include <QPainter>

namespace pellora {

SymbolView::SymbolView(const QString& symbol, int pointSize, ColorRole role, QWidget* parent)
    : QWidget(parent), symbol_(symbol), pointSize_(pointSize), role_(role) {
    // Clicks and hovers go to the widget underneath, such as a button holding the symbol.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setColorRole(ColorRole role) {
    if (role != role_) {
        role_ = role;
        update();
    }
}

void SymbolView::setMirrored(bool mirrored) {
    if (mirrored != mirrored_) {
        mirrored_ = mirrored;
        update();
    }
}

QSize SymbolView::sizeHint() const {
    return {pointSize_, pointSize_};
}

void SymbolView::paintEvent(QPaintEvent*) {
    const QImage image =
        Symbols::shared().image(symbol_, pointSize_, plTheme(this).*role_, devicePixelRatioF());
    if (image.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = QRectF(rect()).center();
    // With the origin at the centre, the flip below mirrors the symbol in place; size 13 draws
    // from -6.5.
    painter.translate(centre);
    if (mirrored_) {
        painter.scale(-1, 1);
    }
    painter.drawImage(QPointF(-pointSize_ / 2.0, -pointSize_ / 2.0), image);
}

}  // namespace pellora
