/*
 * Checks reading and writing of date-times in the form 2025-01-31T09:30:00Z. A table gives
 * parseInternetDateTime texts with the moment each stands for, or none where it must refuse; a
 * second test writes a moment with internetDateTimeString and reads it back.
 */
#include "store/InternetDate.h"

#include "support/QtPrinting.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace pellora {
namespace {

TEST(InternetDateTest, OnlyWholeSecondsWithAZoneAreDates) {
    // The first three texts name this one moment: 10:30 less one hour, and 04:00 plus five and a
    // half.
    const QDateTime nineThirty(QDate(2025, 1, 31), QTime(9, 30), Qt::UTC);
    struct Case {
        const char* text;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"2025-01-31T09:30:00Z", nineThirty},
        {"2025-01-31T10:30:00+01:00", nineThirty},
        {"2025-01-31T04:00:00-05:30", nineThirty},
        {"2024-02-29T00:00:00Z", QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC)},
        {"2025-01-31T09:30:00.5Z", std::nullopt},
        {"2025-01-31T09:30:00", std::nullopt},
        {"2025-01-31 09:30:00Z", std::nullopt},
        {"2025-01-31t09:30:00z", std::nullopt},
        {"2025-02-29T09:30:00Z", std::nullopt},
        {"2025-01-31T24:00:00Z", std::nullopt},
        {"2025-01-31T09:30:60Z", std::nullopt},
        {"2025-01-31T09:30:00+24:00", std::nullopt},
        {"2025-01-31T09:30:00+0100", std::nullopt},
        {"+025-01-31T09:30:00Z", std::nullopt},
        {"2025-1-31T09:30:00Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QDateTime> parsed = parseInternetDateTime(QString::fromLatin1(c.text));
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            // QDateTime compares moments, so this holds whatever zone the parsed value carries.
            EXPECT_EQ(*parsed, *c.expected);
        }
    }
}

TEST(InternetDateTest, MomentsAreWrittenInUtcWithoutFractions) {
    // One hour east of UTC and 999 ms past the second: the fraction is cut off, not rounded up to
    // 09:30:01.
    const QDateTime local(QDate(2025, 1, 31), QTime(10, 30, 0, 999), QTimeZone(3600));
    EXPECT_EQ(internetDateTimeString(local), QStringLiteral("2025-01-31T09:30:00Z"));
    EXPECT_EQ(parseInternetDateTime(internetDateTimeString(local)),
              QDateTime(QDate(2025, 1, 31), QTime(9, 30), Qt::UTC));
}

}  // namespace
}  // namespace pellora
