/*
 * Picks the card's fill colour and paints the rounded shape with its border. paint asks fill for
 * the colour and calls paintBorder last, so the line lies over the fill; themeApplied stands apart
 * and prepares a widget tree after a palette change. Both painting functions restore the painter's
 * state before they return.
 */
#include "shell/PanelBackground.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

namespace pellora::panelBackground {

QColor fill(const PLTheme& theme, platform::ColorScheme scheme, bool compositorActive) {
    // A plain colour is used as it is, whatever the scheme and the compositor.
    if (!theme.panelBG.isMaterial()) {
        return theme.panelBG.color;
    }
    const bool dark = scheme == platform::ColorScheme::dark;
    if (!compositorActive) {
        return PLTheme::resolved(scheme, false).panelBG.color;
    }
    return dark ? QColor::fromRgbF(30 / 255.0, 30 / 255.0, 32 / 255.0, 0.75)
                : QColor::fromRgbF(246 / 255.0, 246 / 255.0, 248 / 255.0, 0.8);
}

void themeApplied(QWidget* root) {
    QPalette transparent = root->palette();
    transparent.setColor(QPalette::Window, Qt::transparent);
    root->setPalette(transparent);
    // The search is recursive but leaves out the root itself, hence the separate update after the
    // loop.
    const QList<QWidget*> views = root->findChildren<QWidget*>();
    for (QWidget* view : views) {
        view->update();
    }
    root->update();
}

void paint(QPainter& painter, const QRectF& rect, const PLTheme& theme,
           platform::ColorScheme scheme, bool compositorActive) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    painter.fillPath(shape, fill(theme, scheme, compositorActive));
    painter.restore();
    paintBorder(painter, rect, theme);
}

void paintBorder(QPainter& painter, const QRectF& rect, const PLTheme& theme) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Inside the shape: the stroke's centre lies half its width within the edge.
    const qreal inset = borderWidth / 2;
    QPainterPath edge;
    // The inset is 0.25, so the radius shrinks from 16 to 15.75 and the line's corners stay
    // concentric with those of the fill.
    edge.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), cornerRadius - inset,
                        cornerRadius - inset);
    painter.setPen(QPen(theme.border, borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(edge);
    painter.restore();
}

}  // namespace pellora::panelBackground
