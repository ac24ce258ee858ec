/*
 * Draws one application icon or, until it is there, a tinted placeholder square. setBundleID
 * clears the old picture and loads the new one, from the cache in the same call or through a
 * background job whose answer ends in setIcon. setIcon keeps a copy scaled for the screen, so the
 * opacity, scale and ring setters need just a repaint, and paintEvent combines them.
 */
#include "panel/PLAppIconTile.h"

#include "panel/AppCellModel.h"
#include "platform/Dispatch.h"
#include "shell/IconProvider.h"
#include "shell/Symbols.h"
#include "store/PLThemeKey.h"

#include <QPainter>
#include <QPainterPath>

#include <memory>

namespace pellora {

namespace {

constexpr double cornerRadius = 11.0;
constexpr int placeholderSymbolSize = 20;
constexpr double ringWidth = 2.0;

}  // namespace

PLAppIconTile::PLAppIconTile(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The margin leaves room for growth: at 48 plus 4 on each side the widget is 56 wide, enough
    // for a scale up to about 1.16.
    setFixedSize(AppCellModel::iconSize + 2 * margin, AppCellModel::iconSize + 2 * margin);
}

void PLAppIconTile::setBundleID(const QString& bundleID) {
    // started_ lets the first call through even when its identifier equals the initial one.
    if (started_ && bundleID == bundleID_) {
        return;
    }
    started_ = true;
    bundleID_ = bundleID;
    // Cleared before loading, so the old application's icon does not stand in for the new one.
    icon_.reset();
    scaled_ = QPixmap();
    update();
    loadIcon();
}

void PLAppIconTile::loadIcon() {
    IconProvider& provider = IconProvider::shared();
    if (std::optional<QImage> cached = provider.cachedIcon(bundleID_)) {
        setIcon(*cached);
        return;
    }
    // The result names the application it is for: a tile showing another one by then drops it.
    auto result = std::make_shared<QImage>();
    const QString requested = bundleID_;
    // The worker writes into the shared image and captures no tile pointer; the tile's own members
    // are touched just in the second lambda.
    platform::Dispatch::shared().global(
        [&provider, result, requested] { *result = provider.icon(requested); },
        [this, result, requested] {
            if (requested == bundleID_) {
                setIcon(*result);
            }
        },
        this);
}

void PLAppIconTile::setIcon(const QImage& image) {
    icon_ = image;
    const qreal ratio = devicePixelRatioF();
    // Scaled to device pixels, then tagged with the ratio so it still measures 48: at a ratio of
    // 1.5 a square icon has 72 pixels a side.
    const int pixels = qRound(AppCellModel::iconSize * ratio);
    QImage fitted = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(ratio);
    scaled_ = QPixmap::fromImage(fitted);
    update();
}

void PLAppIconTile::setIconOpacity(double opacity) {
    if (opacity != opacity_) {
        opacity_ = opacity;
        update();
    }
}

void PLAppIconTile::setIconScale(double scale) {
    if (scale != scale_) {
        scale_ = scale;
        update();
    }
}

void PLAppIconTile::setRingOpacity(double opacity) {
    if (opacity != ringOpacity_) {
        ringOpacity_ = opacity;
        update();
    }
}

QRect PLAppIconTile::iconRect() const {
    return QRect(margin, margin, AppCellModel::iconSize, AppCellModel::iconSize);
}

void PLAppIconTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square = iconRect();
    if (scale_ != 1.0) {
        const QPointF centre = square.center();
        painter.translate(centre);
        painter.scale(scale_, scale_);
        painter.translate(-centre);
    }
    const PLTheme theme = plTheme(this);
    painter.setOpacity(opacity_);
    if (icon_) {
        const QSizeF size = scaled_.deviceIndependentSize();
        // Centres by the real size, as the aspect ratio is kept: a 48 by 24 picture gets its top
        // at 28 - 12 = 16.
        const QRectF target(square.center().x() - size.width() / 2,
                            square.center().y() - size.height() / 2, size.width(), size.height());
        painter.drawPixmap(target, scaled_, QRectF(scaled_.rect()));
    } else {
        QColor fill = theme.text2;
        fill.setAlphaF(fill.alphaF() * 0.15f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(square, cornerRadius, cornerRadius);
        const QImage symbol = Symbols::shared().image(
            QStringLiteral("app.fill"), placeholderSymbolSize, theme.text2, devicePixelRatioF());
        const QPointF corner =
            square.center() - QPointF(placeholderSymbolSize / 2.0, placeholderSymbolSize / 2.0);
        painter.drawImage(corner, symbol);
    }
    if (ringOpacity_ > 0) {
        // Replaces the icon's opacity, so a faded icon can still get a full ring; the scale stays
        // in force and the ring grows with the icon.
        painter.setOpacity(ringOpacity_);
        // The border lies inside the shape.
        const QRectF inner =
            square.adjusted(ringWidth / 2, ringWidth / 2, -ringWidth / 2, -ringWidth / 2);
        painter.setPen(QPen(PLTheme::accent(), ringWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(inner, cornerRadius - ringWidth / 2, cornerRadius - ringWidth / 2);
    }
}

}  // namespace pellora
