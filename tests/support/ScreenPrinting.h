/*
 * GoogleTest finds a PrintTo overload by argument-dependent lookup, so each one is declared in the
 * namespace of the type it prints.
 */
#pragma once

// Lets GoogleTest print screen geometry in failure messages.

#include "platform/Screens.h"

#include <QPointF>
#include <QRect>

#include <ostream>

// Opens Qt's own namespace if Qt was built with one, and is empty otherwise.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QPointF& value, std::ostream* os) {
    *os << '(' << value.x() << ", " << value.y() << ')';
}
inline void PrintTo(const QRect& value, std::ostream* os) {
    *os << '(' << value.x() << ", " << value.y() << ", " << value.width() << " x " << value.height()
        << ')';
}
QT_END_NAMESPACE

namespace pellora::platform {
inline void PrintTo(const ScreenRect& value, std::ostream* os) {
    *os << '(' << value.x << ", " << value.y << ", " << value.width << " x " << value.height << ')';
}
// Gives, for example, "A frame (0, 0, 800 x 600) visible (0, 0, 800 x 560)".
inline void PrintTo(const Screens::Screen& value, std::ostream* os) {
    *os << value.name.toStdString() << " frame ";
    PrintTo(value.frame, os);
    *os << " visible ";
    PrintTo(value.visibleFrame, os);
}
}  // namespace pellora::platform
