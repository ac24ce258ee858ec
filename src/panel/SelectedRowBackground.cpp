/*
 * Draws the selected look behind a sidebar row and keeps itself attached to that row. An event
 * filter on the row calls follow, which picks the parent, geometry, stacking and visibility;
 * paintEvent then draws the shape that rowShape reports. The row is held by a QPointer, so the
 * background may outlive it and then draws nothing.
 */
#include "panel/SelectedRowBackground.h"

#include "panel/ColorSchemeKey.h"
#include "panel/SidebarMetrics.h"
#include "store/PLThemeKey.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace pellora {

namespace {

QPainterPath rounded(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, sidebarMetrics::rowRadius, sidebarMetrics::rowRadius);
    return path;
}

// A blur of `radius` approximated by rings that fade outwards, each carrying a share of the
// colour; cheap enough for one row and indistinguishable at this size.
void paintShadow(QPainter& painter, const QRectF& shape, const PLTheme::Shadow& shadow) {
    if (shadow.color.alpha() == 0) {
        return;
    }
    const QRectF base = shape.translated(0, shadow.y);
    constexpr int rings = 4;
    QColor share = shadow.color;
    // Where all four rings overlap, their shares add up to nearly the full colour: an alpha of 0.2
    // is painted as four layers of 0.05.
    share.setAlphaF(shadow.color.alphaF() / rings);
    for (int ring = 0; ring < rings; ++ring) {
        // The widest ring comes first: a radius of 4 grows the shape by 4, 3, 2 and then 1.
        const qreal grow = shadow.radius * (rings - ring) / rings;
        painter.fillPath(rounded(base.adjusted(-grow, -grow, grow, grow)), share);
    }
}

}  // namespace

// No parent is passed on; follow chooses it from the row.
SelectedRowBackground::SelectedRowBackground(QWidget* row) : row_(row) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    row->installEventFilter(this);
    follow();
}

SelectedRowBackground::~SelectedRowBackground() {
    if (row_) {
        row_->removeEventFilter(this);
    }
}

void SelectedRowBackground::setOpacity(qreal opacity) {
    opacity = std::clamp<qreal>(opacity, 0, 1);
    if (opacity == opacity_) {
        return;
    }
    opacity_ = opacity;
    // Visibility depends on the opacity, so leaving or reaching 0 has to show or hide the widget,
    // not just repaint it.
    follow();
    update();
}

void SelectedRowBackground::paint(QPainter& painter, const QRectF& shape, const PLTheme& theme,
                                  platform::ColorScheme scheme) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = rounded(shape);
    if (scheme == platform::ColorScheme::dark) {
        painter.fillPath(path, theme.selBG);
        // A border drawn inside the shape: stroke the path inset by half the width.
        const qreal half = sidebarMetrics::hairlineThickness / 2;
        // A pen is centred on its path, so a 0.5 line inset by 0.25 stays within the shape, and
        // the radius shrinks by as much to keep the corners parallel.
        painter.setPen(QPen(theme.hairline, sidebarMetrics::hairlineThickness));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(shape.adjusted(half, half, -half, -half),
                                sidebarMetrics::rowRadius - half, sidebarMetrics::rowRadius - half);
    } else {
        // The shadow goes first, so that the fill lies over its middle.
        paintShadow(painter, shape, theme.selShadow);
        painter.fillPath(path, theme.selBG);
    }
    painter.restore();
}

QRect SelectedRowBackground::rowShape() const {
    if (!row_) {
        return {};
    }
    // The result is in the coordinates geometry() uses: the row's own when the background lies
    // inside it, the shared parent's when they are siblings.
    return parentWidget() == row_.data() ? row_->rect() : row_->geometry();
}

void SelectedRowBackground::follow() {
    if (!row_) {
        hide();
        return;
    }
    QWidget* host = row_->parentWidget() ? row_->parentWidget() : row_.data();
    if (parentWidget() != host) {
        // setParent hides the widget, so the setVisible call at the end is needed after each
        // change of parent.
        setParent(host);
    }
    const QRect shape = rowShape();
    if (host == row_.data()) {
        setGeometry(shape);
        // Inside the row it must lie beneath the row's other children.
        lower();
    } else {
        const int m = shadowMargin;
        // A 100 by 30 row at (10, 20) gives a 106 by 36 background at (7, 17).
        setGeometry(shape.adjusted(-m, -m, m, m));
        stackUnder(row_.data());
    }
    // isHidden tells whether the row itself was hidden, so a row whose window is not shown yet
    // still counts as shown. Inside the row, visibility follows the parent anyway.
    const bool rowShown = host == row_.data() || !row_->isHidden();
    setVisible(rowShown && opacity_ > 0);
}

void SelectedRowBackground::paintEvent(QPaintEvent*) {
    if (!row_ || opacity_ <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setOpacity(opacity_);
    // Moves the shape into this widget's coordinates: beside a row at (10, 20) it starts at (3,
    // 3), which leaves the margin free for the shadow.
    const QRectF shape = QRectF(rowShape()).translated(-QPointF(geometry().topLeft()));
    paint(painter, shape, plTheme(row_.data()), colorScheme(row_.data()));
}

bool SelectedRowBackground::eventFilter(QObject* watched, QEvent* event) {
    if (watched == row_.data()) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ParentChange:
                follow();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace pellora
