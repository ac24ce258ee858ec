/*
 * Draws the grid's add tile and turns a left click on it into a call of the stored action. Mouse
 * enter and leave go through setHovered, which starts two tweens; paintEvent then reads their
 * current values for the backdrop's strength and the square's growth. A click needs a press
 * followed by a release inside the cell, with pressed_ carrying the first half. Sizes come from
 * AppCellModel, which the application tiles use too.
 */
#include "panel/PLAddAppCell.h"

#include "panel/AppCellModel.h"
#include "panel/SpringEasing.h"
#include "shell/SpecFont.h"
#include "shell/Symbols.h"
#include "store/PLThemeKey.h"

#include <QMouseEvent>
#include <QPainter>

namespace pellora {

namespace {

constexpr double backgroundRadius = 8.0;
constexpr double squareRadius = 11.0;
constexpr double borderWidth = 1.5;
constexpr int plusSize = 20;

}  // namespace

PLAddAppCell::PLAddAppCell(bool showsTitle, std::function<void()> action, QWidget* parent)
    : QWidget(parent),
      showsTitle_(showsTitle),
      action_(std::move(action)),
      scale_(this, 1.0),
      hoverFill_(this) {
    setFont(specFont(11.5));
    setFixedHeight(AppCellModel::height(showsTitle_));
    setMinimumWidth(AppCellModel::minimumWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PLAddAppCell::setShowsTitle(bool showsTitle) {
    if (showsTitle != showsTitle_) {
        showsTitle_ = showsTitle;
        // The fixed height depends on the title flag, so the two must change together; sizeHint
        // works it out from the same call.
        setFixedHeight(AppCellModel::height(showsTitle_));
        update();
    }
}

QSize PLAddAppCell::sizeHint() const {
    return {AppCellModel::minimumWidth, AppCellModel::height(showsTitle_)};
}

QSize PLAddAppCell::minimumSizeHint() const {
    return sizeHint();
}

void PLAddAppCell::setHovered(bool hovered) {
    if (hovered == isHovered_) {
        return;
    }
    isHovered_ = hovered;
    scale_.animateTo(hovered ? 1.06 : 1.0, springDuration, springEasing());
    hoverFill_.animateTo(hovered ? 1.0 : 0.0, easeOutDuration, easeOut());
    update();
}

void PLAddAppCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PLTheme theme = plTheme(this);
    if (hoverFill_.value() > 0) {
        QColor fill = theme.hoverBG;
        // The tween scales the theme's own alpha instead of replacing it: halfway through, an
        // alpha of 0.2 is painted as 0.1.
        fill.setAlphaF(fill.alphaF() * static_cast<float>(hoverFill_.value()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), backgroundRadius, backgroundRadius);
    }

    const QRectF square((width() - AppCellModel::iconSize) / 2.0, AppCellModel::topPadding,
                        AppCellModel::iconSize, AppCellModel::iconSize);
    painter.save();
    if (scale_.value() != 1.0) {
        // Moves the origin to the square's centre before scaling and back after, so the square
        // grows evenly to all sides.
        painter.translate(square.center());
        painter.scale(scale_.value(), scale_.value());
        painter.translate(-square.center());
    }
    // Dashes are counted in pen widths: 4 drawn and 3 blank points.
    QPen dashed(theme.text3, borderWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setDashPattern({4.0 / borderWidth, 3.0 / borderWidth});
    dashed.setMiterLimit(10);
    dashed.setDashOffset(0);
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the path moves in by 0.75 to keep the 1.5 border inside the
    // square; the radius shrinks by the same amount, from 11 to 10.25.
    const double inset = borderWidth / 2;
    painter.drawRoundedRect(square.adjusted(inset, inset, -inset, -inset), squareRadius - inset,
                            squareRadius - inset);
    const QColor plusColor = isHovered_ ? PLTheme::accent() : theme.text3;
    const QImage plus =
        Symbols::shared().image(QStringLiteral("plus"), plusSize, plusColor, devicePixelRatioF());
    painter.drawImage(square.center() - QPointF(plusSize / 2.0, plusSize / 2.0), plus);
    // Drops the growth before the title is drawn, so the text keeps its size and place.
    painter.restore();

    if (showsTitle_) {
        const QRect title((width() - AppCellModel::iconSize) / 2,
                          AppCellModel::topPadding + AppCellModel::iconSize + AppCellModel::spacing,
                          AppCellModel::iconSize, AppCellModel::titleHeight);
        painter.setPen(theme.text3);
        painter.drawText(title, Qt::AlignCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(QStringLiteral("Add"), Qt::ElideRight,
                                                  AppCellModel::iconSize));
    }
}

void PLAddAppCell::enterEvent(QEnterEvent*) {
    setHovered(true);
}

void PLAddAppCell::leaveEvent(QEvent*) {
    setHovered(false);
}

void PLAddAppCell::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        event->accept();
    }
}

void PLAddAppCell::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // pressed_ rules out a press that began elsewhere, and the rect test lets the user cancel by
    // releasing outside.
    const bool click = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    // An empty std::function would throw when called.
    if (click && action_) {
        action_();
    }
}

}  // namespace pellora
