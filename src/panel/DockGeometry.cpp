/*
 * Works out the Dock's side from the gap between a screen's frame and its visible frame, then
 * tests a pointer against that strip or places a panel beside it. Both callers go through
 * dockEdge, so they agree on the side.
 */
#include "panel/DockGeometry.h"

#include <algorithm>

namespace pellora {

DockEdge DockGeometry::dockEdge(const platform::Screens::Screen& screen) {
    const platform::ScreenRect& frame = screen.frame;
    const platform::ScreenRect& visible = screen.visibleFrame;
    const double bottom = visible.minY() - frame.minY();
    const double left = visible.minX() - frame.minX();
    const double right = frame.maxX() - visible.maxX();
    // The widest gap wins. A tie with the bottom goes to the bottom, so a screen without gaps
    // gives bottom; left equal to right gives right.
    if (bottom >= left && bottom >= right) {
        return DockEdge::bottom;
    }
    return left > right ? DockEdge::left : DockEdge::right;
}

std::optional<QPointF> DockGeometry::mouseOverDock(const platform::Screens::Screen& screen,
                                                   QPointF pointer) {
    if (!screen.frame.contains(pointer)) {
        return std::nullopt;
    }
    const platform::ScreenRect& visible = screen.visibleFrame;
    bool over = false;
    switch (dockEdge(screen)) {
        case DockEdge::bottom:
            over = pointer.y() < visible.minY();
            break;
        case DockEdge::left:
            over = pointer.x() < visible.minX();
            break;
        case DockEdge::right:
            over = pointer.x() > visible.maxX();
            break;
    }
    return over ? std::optional(pointer) : std::nullopt;
}

QPointF DockGeometry::panelOrigin(QSizeF size, std::optional<QPointF> anchor,
                                  const platform::Screens::Screen& screen) {
    const platform::ScreenRect& frame = screen.frame;
    const platform::ScreenRect& visible = screen.visibleFrame;
    const double w = size.width();
    const double h = size.height();
    // The inner minimum first, the outer maximum last: a panel that does not fit keeps to the
    // lower or left edge of the visible frame.
    const auto sideY = [&] {
        const double centreY = anchor ? anchor->y() : frame.midY();
        // Centred on the anchor, then kept inside the visible frame.
        return std::max(visible.minY(), std::min(visible.maxY() - h, centreY - h / 2));
    };
    switch (dockEdge(screen)) {
        case DockEdge::bottom: {
            const double centreX = anchor ? anchor->x() : frame.midX();
            // The panel sits `margin` above the strip and gives that up when short of height. With
            // a visible frame from 70 to 875, a height of 400 gives y = 78, while 800 gives
            // min(78, 67), raised to 70.
            return {std::max(visible.minX(), std::min(visible.maxX() - w, centreX - w / 2)),
                    std::max(visible.minY(),
                             std::min(visible.minY() + margin, visible.maxY() - h - margin))};
        }
        case DockEdge::left:
            return {visible.minX() + margin, sideY()};
        case DockEdge::right:
            return {visible.maxX() - w - margin, sideY()};
    }
    return {};
}

}  // namespace pellora
