/*
 * Draws a fixed-size button whose look depends on one hover flag. Enter and leave events go
 * through setHovered, which recolours the child symbol and repaints the rounded square behind it;
 * clicks are left to QAbstractButton.
 */
#include "panel/SidebarHeaderButton.h"

#include "panel/SidebarMetrics.h"
#include "panel/SymbolView.h"
#include "store/PLThemeKey.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace pellora {

using namespace sidebarMetrics;

SidebarHeaderButton::SidebarHeaderButton(const QString& symbol, QWidget* parent)
    : QAbstractButton(parent), symbol_(new SymbolView(symbol, 13, &PLTheme::text2, this)) {
    // Clicking the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(headerButtonSize, headerButtonSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The symbol covers the whole button but lets mouse events through, so clicks still land here.
    layout->addWidget(symbol_);
}

QSize SidebarHeaderButton::sizeHint() const {
    return {headerButtonSize, headerButtonSize};
}

void SidebarHeaderButton::setHovered(bool hovered) {
    hovered_ = hovered;
    symbol_->setColorRole(hovered ? &PLTheme::text : &PLTheme::text2);
    // The symbol repaints itself on a new colour; this repaints the square.
    update();
}

void SidebarHeaderButton::paintEvent(QPaintEvent*) {
    if (!hovered_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), headerButtonRadius, headerButtonRadius);
    painter.fillPath(path, plTheme(this).hoverBG);
}

void SidebarHeaderButton::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void SidebarHeaderButton::leaveEvent(QEvent* event) {
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

}  // namespace pellora
