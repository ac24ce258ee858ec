/*
 * Checks both directions between colours and their #RRGGBB text. A table of texts runs through
 * colorFromHex, which answers with a colour or an empty optional, and hexString is tried on
 * separate components and on whole QColor values. Two tests join them, reading back what hexString
 * wrote.
 */
#include "store/HexColor.h"
#include "support/QtPrinting.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace pellora {
namespace {

struct ParseCase {
    // Ends up in the test's name through the lambda below, so it must be unique and free of blanks
    // and punctuation.
    const char* name;
    QString text;
    std::optional<std::array<int, 3>> rgb;
};

class ColorFromHex : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ColorFromHex, ReadsOnlyHexColourText) {
    const ParseCase& c = GetParam();
    const std::optional<QColor> color = colorFromHex(c.text);
    // ASSERT, since a text taken by mistake would otherwise go on to read the empty c.rgb.
    ASSERT_EQ(color.has_value(), c.rgb.has_value());
    if (color) {
        EXPECT_EQ(color->red(), (*c.rgb)[0]);
        EXPECT_EQ(color->green(), (*c.rgb)[1]);
        EXPECT_EQ(color->blue(), (*c.rgb)[2]);
        EXPECT_EQ(color->alpha(), 255);
    }
}

using RGB = std::array<int, 3>;

// Six characters must remain once outer blanks and one # are gone, and a sign counts as one of
// them: +00FF0 is the number 0x000FF0, hence 0, 15, 240.
INSTANTIATE_TEST_SUITE_P(
    Table, ColorFromHex,
    ::testing::Values(
        ParseCase{"BlanksAroundMixedCase", QStringLiteral("  #1E90ff\n"), RGB{30, 144, 255}},
        ParseCase{"WithoutHash", QStringLiteral("1E90FF"), RGB{30, 144, 255}},
        ParseCase{"OnlyOneHashDropped", QStringLiteral("##1E90FF"), std::nullopt},
        ParseCase{"FiveDigits", QStringLiteral("#1E90F"), std::nullopt},
        ParseCase{"SevenDigits", QStringLiteral("#1E90FF0"), std::nullopt},
        ParseCase{"NotAHexDigit", QStringLiteral("#1E90GF"), std::nullopt},
        ParseCase{"PlusSignCountsAsACharacter", QStringLiteral("#+00FF0"), RGB{0, 15, 240}},
        ParseCase{"MinusBeforeZeros", QStringLiteral("-00000"), RGB{0, 0, 0}},
        ParseCase{"MinusBeforeNonZero", QStringLiteral("-0000F"), std::nullopt},
        ParseCase{"SignAlone", QStringLiteral("#+"), std::nullopt},
        ParseCase{"TwoSigns", QStringLiteral("+-0000"), std::nullopt},
        ParseCase{"InnerBlank", QStringLiteral("#1E 0FF"), std::nullopt},
        ParseCase{"FullWidthDigits", QStringLiteral("#１２３４５６"), std::nullopt},
        ParseCase{"NonAscii", QStringLiteral("#1E90Fé"), std::nullopt},
        ParseCase{"Empty", QString(), std::nullopt},
        ParseCase{"HashOnly", QStringLiteral("#"), std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(HexString, FormatsUpperCaseRoundingHalvesAway) {
    // 0.5 * 255 is 127.5, which rounds to 128, or 80 in hex; 0.25 * 255 is 63.75, so 64, or 40.
    EXPECT_EQ(hexString(0.5, 0.25, 1.0), QStringLiteral("#8040FF"));
    EXPECT_EQ(hexString(QColor::fromRgb(30, 144, 255)), QStringLiteral("#1E90FF"));
    EXPECT_EQ(hexString(QColor(Qt::black)), QStringLiteral("#000000"));
}

// Out-of-range components must never produce text that colorFromHex would reject.
TEST(HexString, ClampsEveryComponentSoTheTextStaysReadable) {
    // Infinities go to the nearer end of the range; NaN is written as 00.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double r, g, b;
        const char* expected;
    } cases[] = {
        {1.2, -0.1, 0.5, "#FF0080"},
        {-3, 40, 1.0000001, "#00FFFF"},
        {inf, -inf, std::nan(""), "#FF0000"},
    };
    for (const auto& c : cases) {
        const QString text = hexString(c.r, c.g, c.b);
        EXPECT_EQ(text, QString::fromLatin1(c.expected));
        EXPECT_TRUE(colorFromHex(text).has_value()) << text.toStdString();
    }
    // Qt's extended RGB holds components outside 0 to 1, so the colour handed to hexString still
    // carries 1.5 and -0.25.
    const QColor wide = QColor::fromRgbF(1.5f, -0.25f, 0.5f).toExtendedRgb();
    EXPECT_EQ(hexString(QColor::fromRgbF(1.5f, -0.25f, 0.5f)), QStringLiteral("#FF0080"));
    EXPECT_TRUE(colorFromHex(hexString(wide)).has_value());
}

TEST(HexString, InvalidColourFormatsBlack) {
    EXPECT_EQ(hexString(QColor()), QStringLiteral("#000000"));
}

TEST(HexString, OtherColourModelsAreConvertedToRgb) {
    EXPECT_EQ(hexString(QColor::fromHsv(0, 255, 255)), QStringLiteral("#FF0000"));
    EXPECT_EQ(hexString(QColor::fromCmyk(0, 0, 0, 255)), QStringLiteral("#000000"));
}

TEST(HexString, RoundTripStaysWithinHalfAStep) {
    for (int i = 0; i <= 1000; ++i) {
        const double v = i / 1000.0;
        const std::optional<QColor> back = colorFromHex(hexString(v, 1 - v, v * v));
        ASSERT_TRUE(back);
        // The nearest of 256 levels is at most half a step away. For v = 0.5 that is 128/255, off
        // by exactly 0.5/255, so 1e-6 is added to absorb floating-point error.
        EXPECT_LE(std::abs(back->redF() - v), 0.5 / 255 + 1e-6);
        EXPECT_LE(std::abs(back->greenF() - (1 - v)), 0.5 / 255 + 1e-6);
        EXPECT_LE(std::abs(back->blueF() - v * v), 0.5 / 255 + 1e-6);
    }
}

}  // namespace
}  // namespace pellora
