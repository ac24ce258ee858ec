#pragma once

#include "platform/ScreenRect.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>

namespace pellora::platform {

// Between Qt's global coordinates (logical pixels, y growing downwards from the top of the
// virtual desktop) and the desktop's y-up points, whose origin is the lower left corner of the
// primary screen. Only the primary screen's lower edge in Qt matters, so one number carries it.
class ScreenCoordinates {
public:
    ScreenCoordinates() = default;
    // `primary`: the primary screen's Qt geometry.
    explicit ScreenCoordinates(const QRect& primary) : flip_(primary.y() + primary.height()) {}

    ScreenRect fromQt(const QRectF& rect) const;
    // A pixel's row becomes the y-up row that holds it: with the lower edge of a rectangle
    // inside and its upper edge outside, a pixel is inside the same rectangles both ways.
    QPointF fromQtPixel(const QPoint& pixel) const;
    // A window's y-up frame as Qt geometry, rounded to whole pixels only here.
    QRect toQt(const ScreenRect& frame) const;
    QRect toQt(QPointF origin, QSizeF size) const;

    bool operator==(const ScreenCoordinates&) const = default;

private:
    int flip_ = 0;  // the primary screen's lower edge in Qt
};

}  // namespace pellora::platform
