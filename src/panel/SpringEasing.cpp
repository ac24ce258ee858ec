/*
 * Provides the easing curves, one computed from a damped spring and one taken from Qt.
 */
#include "panel/SpringEasing.h"

#include <cmath>
#include <numbers>

namespace pellora {

namespace {

constexpr double response = 0.22;
constexpr double damping = 0.55;

// The step response of an underdamped spring, at `progress` of springDuration.
qreal spring(qreal progress) {
    // Ends exactly on the target. The decay factor is about 0.0009 by then, so the snap is tiny.
    if (progress >= 1.0) {
        return 1.0;
    }
    const double omega0 = 2.0 * std::numbers::pi / response;
    // Holds only for damping below 1; here the root is about 0.835.
    const double omegaD = omega0 * std::sqrt(1.0 - damping * damping);
    const double t = progress * springDuration / 1000.0;
    const double decay = std::exp(-damping * omega0 * t);
    return 1.0 -
           decay * (std::cos(omegaD * t) + (damping * omega0 / omegaD) * std::sin(omegaD * t));
}

}  // namespace

QEasingCurve springEasing() {
    QEasingCurve curve;
    curve.setCustomType(&spring);
    return curve;
}

QEasingCurve easeOut() {
    return QEasingCurve(QEasingCurve::OutQuad);
}

}  // namespace pellora
