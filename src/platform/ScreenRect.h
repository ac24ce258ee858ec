#pragma once

#include <QPointF>

namespace pellora::platform {

// A rectangle in the desktop's global points with the origin at the lower left of the primary
// screen and y growing upwards, in doubles: sizes may be fractional on a scaled screen.
struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double maxX() const { return x + width; }
    double midX() const { return x + width / 2; }
    double minY() const { return y; }
    double maxY() const { return y + height; }
    double midY() const { return y + height / 2; }

    // Half-open: the lower and left edges are inside, the upper and right edges are not.
    bool contains(QPointF point) const {
        return point.x() >= minX() && point.x() < maxX() && point.y() >= minY() &&
               point.y() < maxY();
    }

    bool operator==(const ScreenRect&) const = default;
};

}  // namespace pellora::platform
