#pragma once

#include <QEasingCurve>

namespace pellora::easingCurves {

// The cubic Bézier timing curves the views animate with.
QEasingCurve easeOut();    // (0, 0) (0.58, 1)
QEasingCurve easeIn();     // (0.42, 0) (1, 1)
QEasingCurve easeInOut();  // (0.42, 0) (0.58, 1)

}  // namespace pellora::easingCurves
