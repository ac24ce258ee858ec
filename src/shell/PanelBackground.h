#pragma once

#include "platform/ColorScheme.h"
#include "store/PLTheme.h"

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

// The rounded card both panels draw their content on: the palette's `panelBG` with a 0.5
// inner border in `border`, corner radius 16.
namespace pellora::panelBackground {

inline constexpr qreal cornerRadius = 16;
inline constexpr qreal borderWidth = 0.5;

// The colour `panelBG` paints. The glassy material has no colour of its own: with a compositor
// it is a translucent stand-in (no blur is to be had), without one the solid preset's colour,
// since translucency would show black.
QColor fill(const PLTheme& theme, platform::ColorScheme scheme, bool compositorActive);

// After a change of palette on `root`: makes the style's window colour transparent under it
// (only our palette paints; a scroll area's page would otherwise fill itself with the style's
// light colour) and repaints every view, since they read the palette when painting.
void themeApplied(QWidget* root);

// The inner border alone, for drawing over the card's content.
void paintBorder(QPainter& painter, const QRectF& rect, const PLTheme& theme);

// Fills `rect` as the card and draws its inner border.
void paint(QPainter& painter, const QRectF& rect, const PLTheme& theme,
           platform::ColorScheme scheme, bool compositorActive);

}  // namespace pellora::panelBackground
