/*
 * Runs a table of texts through parseDecimalInteger twice, once strictly and once with saturation,
 * and compares both answers with the row.
 */
#include "platform/DecimalInteger.h"

#include <QString>

#include <gtest/gtest.h>

#include <limits>

namespace pellora::platform {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(DecimalInteger, ReadsSignAndDigitsOnly) {
    // The two modes differ only for well-formed numbers beyond 64 bits: 9223372036854775808 is
    // kMax plus one, so the strict answer is none and the saturated one kMax. The last row
    // overflows long before its x, yet has no value in either mode, so a parser must not stop at
    // the overflow but check the rest of the text.
    const struct {
        const char* text;
        std::optional<std::int64_t> strict;
        std::optional<std::int64_t> saturated;
    } cases[] = {
        {"3", 3, 3},
        {"+3", 3, 3},
        {"03", 3, 3},
        {"-0", 0, 0},
        {"-12", -12, -12},
        {"9223372036854775807", kMax, kMax},
        {"-9223372036854775808", kMin, kMin},
        {"9223372036854775808", std::nullopt, kMax},
        {"-9223372036854775809", std::nullopt, kMin},
        {"99999999999999999999999", std::nullopt, kMax},
        {"", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {" 3", std::nullopt, std::nullopt},
        {"3 ", std::nullopt, std::nullopt},
        {"+-3", std::nullopt, std::nullopt},
        {"3.0", std::nullopt, std::nullopt},
        {"1e3", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"99999999999999999999999x", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(parseDecimalInteger(text), c.strict) << c.text;
        EXPECT_EQ(parseDecimalInteger(text, OnOverflow::Saturate), c.saturated) << c.text;
    }
    // Unicode counts this as a digit, so a test by QChar::isDigit would let it through.
    EXPECT_EQ(parseDecimalInteger(QStringLiteral("٣")), std::nullopt);  // not an ASCII digit
}

}  // namespace
}  // namespace pellora::platform
