/*
 * Builds fonts whose sizes are meant as logical pixels, starting from the application font or the
 * emoji family; both builders share setLogicalPixels.
 */
#include "shell/SpecFont.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace pellora {

namespace {

qreal logicalDpi() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            return screen->logicalDotsPerInchY();
        }
    }
    return 96.0;
}

void setLogicalPixels(QFont& font, qreal points) {
    // An unusable size leaves the font at the size it already had.
    if (!std::isfinite(points) || points <= 0) {
        return;
    }
    // setPixelSize takes only whole numbers, so a fraction goes through points: 12.5 at 96 dpi
    // becomes 12.5 * 72 / 96 = 9.375.
    if (points == std::floor(points)) {
        font.setPixelSize(static_cast<int>(points));
    } else {
        font.setPointSizeF(points * 72.0 / logicalDpi());
    }
}

}  // namespace

QFont specFont(qreal points, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    setLogicalPixels(font, points);
    font.setWeight(weight);
    return font;
}

QFont emojiFont(qreal points) {
    QFont font(QStringLiteral("Noto Color Emoji"));
    setLogicalPixels(font, points);
    return font;
}

}  // namespace pellora
