/*
 * Builds each timing curve as one Bézier segment from (0, 0) to (1, 1), so that only the two
 * control points differ.
 */
#include "shell/EasingCurves.h"

#include <QPointF>

namespace pellora::easingCurves {

namespace {

QEasingCurve cubicBezier(qreal x1, qreal y1, qreal x2, qreal y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // Qt starts the spline at (0, 0) and needs it to end at (1, 1).
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

}  // namespace

QEasingCurve easeOut() {
    return cubicBezier(0, 0, 0.58, 1);
}

QEasingCurve easeIn() {
    return cubicBezier(0.42, 0, 1, 1);
}

QEasingCurve easeInOut() {
    return cubicBezier(0.42, 0, 0.58, 1);
}

}  // namespace pellora::easingCurves
