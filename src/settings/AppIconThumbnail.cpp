/*
 * Draws an application's icon, or a placeholder symbol while there is none. A show or a change of
 * identifier leads to loadIcon(), which takes the icon from the shared cache at once or asks for
 * it on a background queue. The answer comes back with the identifier it was asked for and is
 * dropped when the widget has moved on to another. loading_ marks the identifier already asked
 * for, and paintEvent() looks at icon_ alone.
 */
#include "settings/AppIconThumbnail.h"

#include "platform/Dispatch.h"
#include "settings/PaneWidgets.h"
#include "shell/IconProvider.h"
#include "shell/Symbols.h"

#include <QPainter>

#include <memory>
#include <optional>

namespace pellora {

namespace {

constexpr int placeholderPadding = 4;

// Scales to the largest size that keeps the proportions and centres it: a 64 by 32 image in a 30
// by 30 frame becomes 30 by 15 at (0, 7.5). An empty image has no proportions to keep, so it gets
// the whole frame.
QRectF fitted(const QSizeF& image, const QRectF& frame) {
    if (image.isEmpty()) {
        return frame;
    }
    const QSizeF size = image.scaled(frame.size(), Qt::KeepAspectRatio);
    return QRectF(frame.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

}  // namespace

AppIconThumbnail::AppIconThumbnail(const QString& bundleID, QWidget* parent)
    : QWidget(parent), bundleID_(bundleID) {
    setFixedSize(sizeHint());
}

void AppIconThumbnail::setBundleID(const QString& bundleID) {
    if (bundleID == bundleID_) {
        return;
    }
    bundleID_ = bundleID;
    icon_ = QImage();
    // Without this, going from one identifier to another and back while hidden would look like a
    // lookup still under way, although its answer may have been dropped in between.
    loading_.clear();
    update();
    if (isVisible()) {
        loadIcon();
    }
}

void AppIconThumbnail::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (icon_.isNull()) {
        loadIcon();
    }
}

void AppIconThumbnail::loadIcon() {
    // The mark stays after the answer, so an identifier whose lookup gave a null image keeps the
    // placeholder and is not looked up again at the next show.
    if (loading_ == bundleID_) {
        return;
    }
    // A cached icon is shown at once: reading the cache loads no file.
    if (std::optional<QImage> cached = IconProvider::shared().cachedIcon(bundleID_)) {
        icon_ = *cached;
        loading_ = bundleID_;
        update();
        return;
    }
    loading_ = bundleID_;
    const QString id = bundleID_;
    auto result = std::make_shared<QImage>();
    // The lookup fills the shared cache whatever becomes of this thumbnail; only a thumbnail
    // that still shows this application takes the icon.
    platform::Dispatch::shared().global([id, result] { *result = IconProvider::shared().icon(id); },
                                        [this, id, result] {
                                            if (bundleID_ == id) {
                                                icon_ = *result;
                                                update();
                                            }
                                        },
                                        this);
}

void AppIconThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    if (!icon_.isNull()) {
        // The size in points, not pixels: a 60 pixel image with a ratio of 2 counts as 30.
        const QSizeF logical = icon_.deviceIndependentSize();
        painter.drawImage(fitted(logical, frame), icon_);
        return;
    }
    // In the 30 point square, 4 points off each side leave 22 for the symbol.
    const QRectF inner = frame.adjusted(placeholderPadding, placeholderPadding, -placeholderPadding,
                                        -placeholderPadding);
    const int points = static_cast<int>(std::min(inner.width(), inner.height()));
    const QImage symbol = Symbols::shared().image(QStringLiteral("app"), points,
                                                  pane::secondary(palette()), devicePixelRatioF());
    painter.drawImage(fitted(symbol.deviceIndependentSize(), inner), symbol);
}

}  // namespace pellora
