/*
 * Mirrors rectangles and pixels about `flip_` between Qt's y-down and the desktop's y-up
 * coordinates; only the way back to Qt rounds.
 */
#include "platform/ScreenCoordinates.h"

#include <cmath>

namespace pellora::platform {

namespace {

int rounded(double value) {
    return static_cast<int>(std::lround(value));
}

}  // namespace

ScreenRect ScreenCoordinates::fromQt(const QRectF& rect) const {
    return {rect.x(), flip_ - rect.y() - rect.height(), rect.width(), rect.height()};
}

QPointF ScreenCoordinates::fromQtPixel(const QPoint& pixel) const {
    // With `flip_` at 1080, the bottom Qt row 1079 becomes 0 and row 0 becomes 1079.
    return {static_cast<double>(pixel.x()), static_cast<double>(flip_ - 1 - pixel.y())};
}

QRect ScreenCoordinates::toQt(const ScreenRect& frame) const {
    // Each edge rounds on its own, so windows that meet in points still meet in pixels.
    const int left = rounded(frame.minX());
    const int right = rounded(frame.maxX());
    const int top = rounded(flip_ - frame.maxY());
    const int bottom = rounded(flip_ - frame.minY());
    // The size comes from the rounded edges: x 10.4 and width 10.2 give 10 to 21, so 11 wide.
    return QRect(left, top, right - left, bottom - top);
}

QRect ScreenCoordinates::toQt(QPointF origin, QSizeF size) const {
    return toQt(ScreenRect{origin.x(), origin.y(), size.width(), size.height()});
}

}  // namespace pellora::platform
