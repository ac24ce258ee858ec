#pragma once

#include <QFont>

namespace pellora {

// The views' type sizes are given in points of a 72-per-inch screen, which are Qt's logical
// pixels: a font of `points` such pixels, whatever the screen's dots per inch.
QFont specFont(qreal points, QFont::Weight weight = QFont::Normal);

// The same size for emoji: the colour emoji family is named, so that no other font's
// monochrome glyphs are taken first.
QFont emojiFont(qreal points);

}  // namespace pellora
