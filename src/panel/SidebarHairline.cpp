/*
 * Paints a thin line in the theme's hairline colour along the top of a strip that lets mouse
 * events through.
 */
#include "panel/SidebarHairline.h"

#include "panel/SidebarMetrics.h"
#include "store/PLThemeKey.h"

#include <QPainter>

namespace pellora {

using namespace sidebarMetrics;

SidebarHairline::SidebarHairline(QWidget* parent) : QWidget(parent) {
    // Layouts count whole points; the strip itself is half of one.
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SidebarHairline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset comes off both ends; antialiasing renders a thickness below one pixel as a fainter
    // line.
    painter.fillRect(QRectF(hairlineInset, 0, width() - 2 * hairlineInset, hairlineThickness),
                     plTheme(this).hairline);
}

}  // namespace pellora
