#pragma once

#include <QEasingCurve>

namespace pellora {

// The tiles' hover spring (response 0.22 s, damping fraction 0.55) as an easing curve over
// springDuration milliseconds, by when it has settled. It overshoots 1 on the way, as a spring
// does.
inline constexpr int springDuration = 450;
QEasingCurve springEasing();

// The ease-out of the hover backgrounds and the drop ring, 0.12 s.
inline constexpr int easeOutDuration = 120;
QEasingCurve easeOut();

}  // namespace pellora
