#include "store/PLTheme.h"
#include "store/PLThemeKey.h"

#include <QObject>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using platform::ColorScheme;

TEST(PLTheme, ResolvesOnePresetPerSchemeAndStyle) {
    const struct {
        ColorScheme scheme;
        bool glassy;
        const PLTheme* expected;
    } cases[] = {
        {ColorScheme::light, true, &PLTheme::lightGlassy()},
        {ColorScheme::dark, false, &PLTheme::darkSolid()},
        {ColorScheme::dark, true, &PLTheme::darkGlassy()},
        {ColorScheme::light, false, &PLTheme::lightSolid()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.scheme) << ' ' << c.glassy);
        EXPECT_EQ(&PLTheme::resolved(c.scheme, c.glassy), c.expected);
        EXPECT_EQ(c.expected->panelBG.isMaterial(), c.glassy);
    }
    // Four distinct palettes.
    EXPECT_NE(PLTheme::lightSolid(), PLTheme::lightGlassy());
    EXPECT_NE(PLTheme::darkSolid(), PLTheme::darkGlassy());
    EXPECT_NE(PLTheme::lightSolid(), PLTheme::darkSolid());
}

TEST(PLTheme, LightSolidHasAnOpaqueWhiteSelectionWithAShadow) {
    const PLTheme& theme = PLTheme::resolved(ColorScheme::light, false);
    EXPECT_EQ(theme.selBG, QColor(Qt::white));
    EXPECT_EQ(theme.selBG.alpha(), 255);
    EXPECT_DOUBLE_EQ(theme.selShadow.radius, 1.25);
    EXPECT_DOUBLE_EQ(theme.selShadow.y, 1);
    EXPECT_NEAR(theme.selShadow.color.alphaF(), 0.16, 1e-4);
    EXPECT_EQ(theme.panelBG.color, QColor(236, 234, 238));
    EXPECT_EQ(theme.text, QColor(29, 29, 31));
    EXPECT_NEAR(theme.text2.alphaF(), 0.62, 1e-4);
}

TEST(PLTheme, DarkPresetsHaveWhiteTextAndNoSelectionShadowOffset) {
    for (const PLTheme* theme : {&PLTheme::darkSolid(), &PLTheme::darkGlassy()}) {
        EXPECT_EQ(theme->text, QColor(Qt::white));
        EXPECT_EQ(theme->text2.rgb(), QColor(235, 235, 245).rgb());
        EXPECT_NEAR(theme->text2.alphaF(), 0.6, 1e-4);
        EXPECT_DOUBLE_EQ(theme->selShadow.radius, 0);
        EXPECT_DOUBLE_EQ(theme->selShadow.y, 0);
    }
    EXPECT_EQ(PLTheme::darkSolid().panelBG.color, QColor(43, 43, 46));
    EXPECT_NEAR(PLTheme::darkSolid().sidebarBG.alphaF(), 0.16, 1e-4);
    EXPECT_NEAR(PLTheme::darkGlassy().selBG.alphaF(), 0.1, 1e-4);
}

TEST(PLTheme, AccentIsFixed) {
    EXPECT_EQ(PLTheme::accent(), QColor(122, 90, 245));
    EXPECT_EQ(PLTheme::accent().alpha(), 255);
}

TEST(PLThemeKey, PaletteIsHandedDownTheObjectTree) {
    QObject window;
    QObject* content = new QObject(&window);
    QObject* tile = new QObject(content);
    EXPECT_EQ(plTheme(tile), PLTheme::lightSolid());

    setPLTheme(&window, PLTheme::darkGlassy());
    EXPECT_EQ(plTheme(tile), PLTheme::darkGlassy());
    EXPECT_EQ(plTheme(&window), PLTheme::darkGlassy());

    setPLTheme(content, PLTheme::lightGlassy());
    EXPECT_EQ(plTheme(tile), PLTheme::lightGlassy());
    EXPECT_EQ(plTheme(&window), PLTheme::darkGlassy());
}

}  // namespace
}  // namespace pellora
