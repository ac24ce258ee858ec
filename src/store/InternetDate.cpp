/*
 * Converts between UTC moments and fixed-width date-time text. Parsing works by position: the
 * length is settled first, then the separators, then the digit fields, and last the zone, whose
 * offset is removed by converting to UTC.
 */
#include "store/InternetDate.h"

#include <QTimeZone>

namespace pellora {

namespace {

// `count` ASCII digits at `at`, as a number; -1 when any is not a digit.
int digits(QStringView text, qsizetype at, int count) {
    // There is no bounds check here; the caller must have checked the length. A real result is
    // never negative, so -1 cannot be mistaken for a number.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9') {
            return -1;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

bool isAt(QStringView text, qsizetype at, char16_t c) {
    return text[at].unicode() == c;
}

}  // namespace

std::optional<QDateTime> parseInternetDateTime(QStringView text) {
    // yyyy-MM-ddTHH:mm:ss, then Z (20 characters) or ±hh:mm (25).
    if (text.size() != 20 && text.size() != 25) {
        return std::nullopt;
    }
    if (!isAt(text, 4, u'-') || !isAt(text, 7, u'-') || !isAt(text, 10, u'T') ||
        !isAt(text, 13, u':') || !isAt(text, 16, u':')) {
        return std::nullopt;
    }
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) {
        return std::nullopt;
    }
    // QDate and QTime do the calendar and clock checks, turning down February 30, hour 24 or
    // second 60.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }

    int offsetSeconds = 0;
    if (text.size() == 20) {
        if (!isAt(text, 19, u'Z')) {
            return std::nullopt;
        }
    } else {
        const bool plus = isAt(text, 19, u'+');
        if ((!plus && !isAt(text, 19, u'-')) || !isAt(text, 22, u':')) {
            return std::nullopt;
        }
        const int offsetHours = digits(text, 20, 2);
        const int offsetMinutes = digits(text, 23, 2);
        if (offsetHours < 0 || offsetHours > 23 || offsetMinutes < 0 || offsetMinutes > 59) {
            return std::nullopt;
        }
        // The sign applies to hours and minutes together: -01:30 gives -5400 seconds. With +01:00,
        // 10:30 becomes 09:30 UTC.
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (plus ? 1 : -1);
    }
    return QDateTime(date, time, QTimeZone(offsetSeconds)).toUTC();
}

// Converted to UTC first, because the Z is fixed text in the format. Fractions of a second are cut
// off, not rounded.
QString internetDateTimeString(const QDateTime& moment) {
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

}  // namespace pellora
