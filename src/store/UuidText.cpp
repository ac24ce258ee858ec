/*
 * Puts a strict check of the shape in front of QUuid's parser, and fixes the case of what is
 * written.
 */
#include "store/UuidText.h"

namespace pellora {

namespace {

// QChar's own digit test would also pass digits of other scripts.
bool isHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

}  // namespace

std::optional<QUuid> uuidFromString(QStringView text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Each place follows a run of digits: 8, then 8 + 1 + 4 = 13, 18 and 23.
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPlace ? text[i] != QLatin1Char('-') : !isHexDigit(text[i])) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

QString uuidString(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace pellora
