/*
 * Turns hex colour text into a QColor and colours back into upper-case text. Parsing trims the
 * text, drops one "#", insists on six remaining characters and only then reads them as a single
 * number, which is split into bytes. In the other direction both overloads end in componentStep,
 * which brings each component to a whole step.
 */
#include "store/HexColor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pellora {

namespace {

std::optional<int> hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return std::nullopt;
}

// Reads base-16 text as the standard unsigned parser does: one optional sign, then at least one
// digit; "-" is accepted only when the value is zero.
std::optional<std::uint32_t> parseUnsignedHex(QStringView text) {
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (QChar c : text) {
        const std::optional<int> digit = hexDigit(c);
        if (!digit) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint64_t>(*digit);
        // Checked after each digit, so value is at most 32 bits wide before the next
        // multiplication and the 64-bit arithmetic cannot wrap.
        if (value > UINT32_MAX) {
            return std::nullopt;
        }
    }
    if (negative && value != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// NaN is replaced first because clamping would let it through and lround has no defined result for
// it. 0.5 becomes 127.5, which rounds to 128.
int componentStep(double component) {
    if (std::isnan(component)) {
        component = 0;
    }
    const double clamped = std::clamp(component, 0.0, 1.0);
    return static_cast<int>(std::clamp(std::lround(clamped * 255.0), 0L, 255L));
}

}  // namespace

std::optional<QColor> colorFromHex(const QString& text) {
    QStringView digits = QStringView(text).trimmed();
    if (digits.startsWith(u'#')) {
        digits = digits.mid(1);
    }
    if (digits.size() != 6) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> value = parseUnsignedHex(digits);
    if (!value) {
        return std::nullopt;
    }
    // The first pair of digits sits in the highest byte: FF8000 gives red 255, green 128, blue 0.
    return QColor::fromRgb(static_cast<int>((*value >> 16) & 0xFF),
                           static_cast<int>((*value >> 8) & 0xFF), static_cast<int>(*value & 0xFF));
}

// Each component is padded to two digits, so 0.0 gives "00" and the text keeps its fixed length of
// seven characters.
QString hexString(double red, double green, double blue) {
    return QStringLiteral("#%1%2%3")
        .arg(componentStep(red), 2, 16, QLatin1Char('0'))
        .arg(componentStep(green), 2, 16, QLatin1Char('0'))
        .arg(componentStep(blue), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString hexString(const QColor& color) {
    if (!color.isValid()) {
        return hexString(0, 0, 0);
    }
    // Extended-range colours keep components outside 0...1; clamping happens in hexString.
    const QColor rgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    return hexString(rgb.redF(), rgb.greenF(), rgb.blueF());
}

}  // namespace pellora
