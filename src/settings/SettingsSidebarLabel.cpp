/*
 * Lays out a sidebar link as a symbol beside its title, the symbol drawn as a pixmap in the
 * palette's highlight colour. A pixmap keeps the colour it was drawn with, so a palette change
 * draws it again.
 */
#include "settings/SettingsSidebarLabel.h"

#include "settings/PaneWidgets.h"
#include "shell/Symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

namespace pellora {

namespace {
constexpr int symbolPixels = 16;
}

SettingsSidebarLabel::SettingsSidebarLabel(const QString& title, const QString& symbol,
                                           QWidget* parent)
    : SettingsSidebarRow(parent), title_(title), symbol_(symbol) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(contentsMargins());
    line->setSpacing(8);
    icon_ = new QLabel(this);
    icon_->setFixedSize(symbolPixels + 4, symbolPixels + 4);
    icon_->setAlignment(Qt::AlignCenter);
    line->addWidget(icon_);
    line->addWidget(pane::plainLabel(title, pane::bodyPoints, this), 1);
    drawSymbol();
}

void SettingsSidebarLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        drawSymbol();
    }
    SettingsSidebarRow::changeEvent(event);
}

void SettingsSidebarLabel::drawSymbol() {
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(Symbols::shared().image(
        symbol_, symbolPixels, palette().color(QPalette::Highlight), ratio));
    // Without this Qt takes each device pixel for a logical one: at a ratio of 2, a 32-pixel
    // pixmap would show 32 wide instead of 16.
    pixmap.setDevicePixelRatio(ratio);
    icon_->setPixmap(pixmap);
}

}  // namespace pellora
