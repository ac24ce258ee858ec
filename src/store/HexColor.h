#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace pellora {

// Hex colour text is "#" and six hexadecimal digits: two each for red, green and blue in sRGB.

// The opaque sRGB colour the text names, or nothing when it is not hex colour text.
// Blanks and line breaks around the text are ignored, and the "#" may be left out.
std::optional<QColor> colorFromHex(const QString& text);

// Hex colour text for a colour: converted to sRGB, each component clamped to 0...1 and
// rounded to the nearest of 256 steps (halves away from zero). An invalid colour gives black.
QString hexString(const QColor& color);
QString hexString(double red, double green, double blue);

}  // namespace pellora
