// The drawing half of GroupIconProvider; the cache is in GroupIconProvider.cpp.
#include "shell/GroupIconProvider.h"

#include "shell/IconProvider.h"
#include "store/AppGroup.h"
#include "store/HexColor.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pellora {

namespace {

const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");

// 72 dots per inch, so that a font's point size is its size in pixels.
constexpr int kDotsPerMeter = 2835;

// Antialiasing stays switched on in the caller's painter after this returns.
void drawSquare(QPainter& painter, const GroupIconProvider::Geometry& geometry,
                const QColor& fill) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(geometry.square, geometry.cornerRadius, geometry.cornerRadius);
    painter.fillPath(path, fill);
}

}  // namespace

// The lengths all scale with size. For 100: inset 10, side 80, corner radius 17.6, emoji 54.4; the
// inner square is 80 - 2 * 11.2 = 57.6 wide, a single icon 36.864, the gap 5.76, a cell 25.92 and
// the step 31.68. Two cells and the gap fill the inner width exactly.
GroupIconProvider::Geometry GroupIconProvider::Geometry::forSize(double size) {
    Geometry g;
    g.size = size;
    g.inset = 0.1 * size;
    g.side = size - 2 * g.inset;
    g.cornerRadius = 0.22 * g.side;
    g.emojiFontSize = 0.68 * g.side;
    g.square = QRectF(g.inset, g.inset, g.side, g.side);
    const double innerInset = 0.14 * g.side;
    g.inner = g.square.adjusted(innerInset, innerInset, -innerInset, -innerInset);
    const double edge = 0.64 * g.inner.width();
    g.single = QRectF(g.inner.center().x() - edge / 2, g.inner.center().y() - edge / 2, edge, edge);
    g.gap = 0.1 * g.inner.width();
    g.cell = (g.inner.width() - g.gap) / 2;
    g.step = g.cell + g.gap;
    return g;
}

// The remainder picks the column and the integer quotient the row: i = 2 gives column 0, row 1,
// the bottom left cell.
QRectF GroupIconProvider::Geometry::cellRect(int i) const {
    return QRectF(inner.left() + (i % 2) * step, inner.top() + (i / 2) * step, cell, cell);
}

// A colour text that colorFromHex cannot read ends in the same grey as a missing one.
QColor GroupIconProvider::fillColor(const AppGroup& group) {
    if (group.iconColor) {
        if (std::optional<QColor> color = colorFromHex(*group.iconColor)) {
            return *color;
        }
    }
    return QColor(199, 199, 199);
}

QImage GroupIconProvider::makeBitmap(double size) {
    // Checked before the conversion: NaN, infinities and huge values do not fit an int.
    if (!std::isfinite(size) || size < 1 || size > maximumSize) {
        return {};
    }
    // The fraction is cut off, so 128.9 gives 128 pixels.
    const int pixels = static_cast<int>(size);
    QImage bitmap(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // QImage also comes back null when its memory cannot be allocated.
    if (bitmap.isNull()) {
        return {};
    }
    bitmap.setDotsPerMeterX(kDotsPerMeter);
    bitmap.setDotsPerMeterY(kDotsPerMeter);
    // A new QImage has uninitialised pixels, and the tile leaves its margin and corners unpainted.
    bitmap.fill(Qt::transparent);
    return bitmap;
}

QImage GroupIconProvider::renderEmojiIcon(const AppGroup& group, double size) {
    QImage bitmap = makeBitmap(size);
    if (bitmap.isNull()) {
        return bitmap;
    }
    const Geometry geometry = Geometry::forSize(size);
    QPainter painter(&bitmap);
    drawSquare(painter, geometry, fillColor(group));
    if (!group.emoji.isEmpty()) {
        QFont font(kEmojiFamily);
        font.setPointSizeF(geometry.emojiFontSize);
        // Measured against the bitmap, so the metrics use its 72 dots per inch like the painter
        // does; screen metrics could put the emoji off centre.
        const QFontMetricsF metrics(font, &bitmap);
        const double width = metrics.horizontalAdvance(group.emoji);
        const double top = geometry.inset + (geometry.side - metrics.height()) / 2;
        painter.setFont(font);
        painter.setPen(Qt::black);
        // drawText takes the baseline, not the top: the line box is centred in the square, then
        // its ascent is added. The width is centred by the text's advance.
        painter.drawText(
            QPointF(geometry.inset + (geometry.side - width) / 2, top + metrics.ascent()),
            group.emoji);
    }
    return bitmap;
}

QImage GroupIconProvider::renderGridIcon(const AppGroup& group, double size) {
    return renderGridIcon(
        group, size, [](const QString& bundleID) { return IconProvider::shared().icon(bundleID); });
}

QImage GroupIconProvider::renderGridIcon(const AppGroup& group, double size,
                                         const IconLookup& iconFor) {
    QImage bitmap = makeBitmap(size);
    if (bitmap.isNull()) {
        // A size outside the range fails the same check there, so the result is a null image as
        // well.
        return renderEmojiIcon(group, size);
    }
    const Geometry geometry = Geometry::forSize(size);
    QPainter painter(&bitmap);
    drawSquare(painter, geometry, fillColor(group));
    // Applications after the fourth are left out; with none, the bare coloured square remains.
    const int count = static_cast<int>(std::min<qsizetype>(group.apps.size(), 4));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < count; ++i) {
        const QRectF rect = count == 1 ? geometry.single : geometry.cellRect(i);
        painter.drawImage(rect, iconFor(group.apps[i].bundleID));
    }
    return bitmap;
}

// The style rule shared by icon and cgImage: a grid without applications falls back to the emoji
// tile, the same condition as GroupIconButton::previewIsGrid.
QImage GroupIconProvider::render(const AppGroup& group, double size) {
    if (group.iconStyle == GroupIconStyle::grid && !group.apps.isEmpty()) {
        return renderGridIcon(group, size);
    }
    return renderEmojiIcon(group, size);
}

std::optional<QImage> GroupIconProvider::cgImage(const AppGroup& group, double size) {
    QImage image = render(group, size);
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

QImage GroupIconProvider::icon(const AppGroup& group, double size) {
    if (std::optional<QImage> cached = cachedImage(group.id)) {
        return *cached;
    }
    // Rendered outside the lock; two misses at once both render and the later store wins.
    QImage image = render(group, size);
    // A stored null image would answer the group's later requests, even those with a usable size.
    if (!image.isNull()) {
        storeImage(image, group.id);
    }
    return image;
}

}  // namespace pellora
