/*
 * Lays out one sidebar line and animates its two states, hovered and selected, as numbers from 0
 * to 1. Mouse events set the hover flag and subclasses set the selection; each change sends its
 * animation to 0 or 1 through blend, and each step repaints the row. The hover fill is painted
 * here, while the selected background is a separate widget that only receives an opacity. Parts,
 * insets and the expanded flag all feed applyLayout, which recomputes margins, visibility and
 * height together.
 */
#include "panel/SidebarRow.h"

#include "panel/SelectedRowBackground.h"
#include "panel/SidebarMetrics.h"
#include "panel/ThemedLabel.h"
#include "shell/EasingCurves.h"
#include "store/PLThemeKey.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace pellora {

using namespace sidebarMetrics;

SidebarRow::SidebarRow(QWidget* parent) : QAbstractButton(parent), layout_(new QHBoxLayout(this)) {
    setFocusPolicy(Qt::NoFocus);
    // Hover follows the pointer across the insets, so moves are needed without a button pressed.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout_->setSpacing(rowSpacing);
    for (QVariantAnimation* animation : {&hoverBlend_, &selectionBlend_}) {
        animation->setDuration(blendMilliseconds);
        animation->setEasingCurve(easingCurves::easeOut());
        // Gives currentValue() a number from the start, as blend and paintEvent read it before any
        // blend has run.
        animation->setStartValue(0.0);
        animation->setEndValue(0.0);
    }
    connect(&hoverBlend_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&selectionBlend_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // Absent until the row's selected state first changes.
        if (background_) {
            background_->setOpacity(v.toReal());
        }
        update();
    });
}

SidebarRow::~SidebarRow() {
    // A sibling of the row when the row has a parent: it goes with the row.
    delete background_.data();
}

// The glyph is required; the title and hint may be null and are then skipped here and in
// applyLayout.
void SidebarRow::setParts(QWidget* glyph, ThemedLabel* title, ThemedLabel* hint) {
    glyph_ = glyph;
    title_ = title;
    hint_ = hint;
    glyph_->setFixedWidth(glyphWidth);
    layout_->addWidget(glyph_);
    if (title_) {
        // Lets the title shrink below its text width, where it elides, instead of widening the
        // sidebar.
        title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        layout_->addWidget(title_, 1);
    }
    if (hint_) {
        hint_->setAlignment(Qt::AlignRight);
        hint_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout_->addWidget(hint_);
    }
    applyLayout();
}

void SidebarRow::setOuterInsets(const QMargins& insets) {
    insets_ = insets;
    applyLayout();
}

QRect SidebarRow::rowRect() const {
    return rect().marginsRemoved(insets_);
}

void SidebarRow::setExpanded(bool expanded) {
    if (expanded == expanded_) {
        return;
    }
    expanded_ = expanded;
    applyLayout();
}

void SidebarRow::applyLayout() {
    const int padding = expanded_ ? rowPadding : 0;
    layout_->setContentsMargins(insets_.left() + padding, insets_.top(), insets_.right() + padding,
                                insets_.bottom());
    if (title_) {
        title_->setVisible(expanded_);
    }
    if (hint_) {
        hint_->setVisible(expanded_ && !hint_->text().isEmpty());
    }
    if (glyph_) {
        layout_->setAlignment(glyph_, expanded_ ? Qt::AlignLeft | Qt::AlignVCenter
                                                : Qt::AlignHCenter | Qt::AlignVCenter);
    }
    // The insets add to the row's own height: 6 above and 6 below give 31 + 12 = 43.
    setFixedHeight(rowHeight + insets_.top() + insets_.bottom());
    updateGeometry();
    update();
}

QSize SidebarRow::sizeHint() const {
    return {QAbstractButton::sizeHint().width(), rowHeight + insets_.top() + insets_.bottom()};
}

QSize SidebarRow::minimumSizeHint() const {
    return {glyphWidth + insets_.left() + insets_.right(),
            rowHeight + insets_.top() + insets_.bottom()};
}

void SidebarRow::setSelectedState(bool selected) {
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    if (!background_) {
        // Must exist before the blend, because a hidden row jumps to its end value at once and the
        // opacity is passed on during that call.
        background_ = new SelectedRowBackground(this);
    }
    blend(selectionBlend_, selected ? 1.0 : 0.0);
    selectionChanged();
}

void SidebarRow::blend(QVariantAnimation& animation, qreal target) {
    // Starting from the value reached avoids a jump on reversal: a pointer leaving at 0.6 blends
    // from 0.6 to 0, still over the full duration.
    const qreal from = animation.currentValue().toReal();
    animation.stop();
    animation.setStartValue(from);
    animation.setEndValue(target);
    if (isVisible()) {
        animation.start();
    } else {
        // Nothing on screen to blend: jump to the end.
        animation.setCurrentTime(animation.duration());
    }
}

void SidebarRow::setHovered(bool hovered) {
    if (hovered == hovered_) {
        return;
    }
    hovered_ = hovered;
    blend(hoverBlend_, hovered ? 1.0 : 0.0);
}

void SidebarRow::paintEvent(QPaintEvent*) {
    // Hovering shows only where the row is not selected; the selected background, a sibling,
    // lies underneath.
    const qreal hover =
        hoverBlend_.currentValue().toReal() * (1.0 - selectionBlend_.currentValue().toReal());
    if (hover <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = plTheme(this).hoverBG;
    // Scales the colour's own alpha, so a translucent palette colour keeps its strength at full
    // hover.
    fill.setAlphaF(static_cast<float>(fill.alphaF() * hover));
    QPainterPath path;
    path.addRoundedRect(QRectF(rowRect()), rowRadius, rowRadius);
    painter.fillPath(path, fill);
}

// Presses in the outer insets do not count as clicks on the button.
bool SidebarRow::hitButton(const QPoint& pos) const {
    return rowRect().contains(pos);
}

void SidebarRow::enterEvent(QEnterEvent* event) {
    // The pointer may enter through an inset, which is not yet a hover.
    setHovered(rowRect().contains(event->position().toPoint()));
    QAbstractButton::enterEvent(event);
}

void SidebarRow::leaveEvent(QEvent* event) {
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void SidebarRow::mouseMoveEvent(QMouseEvent* event) {
    setHovered(rowRect().contains(event->position().toPoint()));
    QAbstractButton::mouseMoveEvent(event);
}

void SidebarRow::changeEvent(QEvent* event) {
    // A disabled widget gets no mouse moves, so the hover is cleared here and cannot stay behind.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        setHovered(false);
    }
    QAbstractButton::changeEvent(event);
}

}  // namespace pellora
