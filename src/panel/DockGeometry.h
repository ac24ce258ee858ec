#pragma once

#include "platform/Screens.h"

#include <QPointF>
#include <QSizeF>

#include <optional>

namespace pellora {

// The side of a screen that holds the Dock. The top never does: the strip there is the menu
// bar's.
enum class DockEdge { bottom, left, right };

// Where the panel opens next to the Dock, from a screen's frame and visible frame alone, in
// y-up points. Nothing here keeps state or reads the pointer.
class DockGeometry {
public:
    static constexpr double margin = 8;

    static DockEdge dockEdge(const platform::Screens::Screen& screen);
    // `pointer` when it is over the Dock strip of `screen`.
    static std::optional<QPointF> mouseOverDock(const platform::Screens::Screen& screen,
                                                QPointF pointer);
    // The panel's origin for `size`; without an anchor it centres on the Dock side.
    static QPointF panelOrigin(QSizeF size, std::optional<QPointF> anchor,
                               const platform::Screens::Screen& screen);
};

}  // namespace pellora
