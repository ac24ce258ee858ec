/*
 * Pins the colours of the four PLTheme presets, the choice among them and the way a palette is
 * inherited between QObjects. The large table test holds a row per field and a column per preset;
 * a small function in the row extracts the field as a Seen, and expectField() compares it with an
 * Expected according to its kind. The remaining tests cover resolved(), the accent colour, and
 * setPLTheme() with plTheme().
 */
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
        // Addresses are compared, so resolved() must return the shared preset itself and not an
        // equal copy.
        EXPECT_EQ(&PLTheme::resolved(c.scheme, c.glassy), c.expected);
        EXPECT_EQ(c.expected->panelBG.isMaterial(), c.glassy);
    }
    // Four distinct palettes.
    EXPECT_NE(PLTheme::lightSolid(), PLTheme::lightGlassy());
    EXPECT_NE(PLTheme::darkSolid(), PLTheme::darkGlassy());
    EXPECT_NE(PLTheme::lightSolid(), PLTheme::darkSolid());
}

// What a preset holds for one field: an sRGB colour (components 0 to 255, an opacity), the
// translucent material, or the selection shadow's radius and offset.
struct Expected {
    // standardWhite is a kind of its own because it is matched as a whole against
    // QColor(Qt::white), while a colour is matched component by component.
    enum class Kind { colour, standardWhite, material, shadowGeometry };
    Kind kind = Kind::colour;
    int red = 0, green = 0, blue = 0;
    // Compared with a tolerance of about 7.7e-6. An opacity of 0.62 held in 16 bits is
    // 40632/65535, or about 0.6200046, which lies within it.
    double opacity = 1;
    double radius = 0, y = 0;
};

constexpr Expected rgb(int red, int green, int blue, double opacity = 1) {
    return {Expected::Kind::colour, red, green, blue, opacity};
}
constexpr Expected black(double opacity) {
    return rgb(0, 0, 0, opacity);
}
constexpr Expected white(double opacity) {
    return rgb(255, 255, 255, opacity);
}
constexpr Expected standardWhite{Expected::Kind::standardWhite};
constexpr Expected material{Expected::Kind::material};
// The members are filled by position, so the three zeros and the 1 stand for the unused colour and
// opacity in front of the radius and offset.
constexpr Expected shadow(double radius, double y) {
    return {Expected::Kind::shadowGeometry, 0, 0, 0, 1, radius, y};
}

// One field of a preset as the views see it.
struct Seen {
    // Stays an invalid default QColor in the row that looks at the shadow's geometry.
    QColor color;
    bool material = false;
    double radius = 0, y = 0;
};
using Field = Seen (*)(const PLTheme&);

// Compares just the members that matter for the expected kind. For a material the colour is not
// looked at, so a preset may hold whatever colour it likes there.
void expectField(const Seen& seen, const Expected& expected) {
    switch (expected.kind) {
        case Expected::Kind::standardWhite:
            EXPECT_FALSE(seen.material);
            EXPECT_EQ(seen.color, QColor(Qt::white));
            EXPECT_EQ(seen.color.alpha(), 255);
            return;
        case Expected::Kind::material:
            EXPECT_TRUE(seen.material);
            return;
        case Expected::Kind::shadowGeometry:
            EXPECT_DOUBLE_EQ(seen.radius, expected.radius);
            EXPECT_DOUBLE_EQ(seen.y, expected.y);
            return;
        case Expected::Kind::colour:
            EXPECT_FALSE(seen.material);
            // red(), green() and blue() also convert from other colour models, so equal components
            // alone would not show that the colour is stored as RGB.
            EXPECT_EQ(seen.color.spec(), QColor::Rgb);
            EXPECT_EQ(seen.color.red(), expected.red);
            EXPECT_EQ(seen.color.green(), expected.green);
            EXPECT_EQ(seen.color.blue(), expected.blue);
            // QColor keeps 16 bits of opacity.
            EXPECT_NEAR(seen.color.alphaF(), expected.opacity, 0.5 / 65535 + 1e-7);
            return;
    }
}

TEST(PLTheme, EveryValueOfEveryPreset) {
    // The four Expected columns are filled by position, so a new row must keep the order light
    // solid, dark solid, light glassy, dark glassy. The lambdas capture nothing, which is what
    // lets them convert to the plain function pointer Field.
    const struct {
        const char* field;
        Field seen;
        Expected lightSolid, darkSolid, lightGlassy, darkGlassy;
    } rows[] = {
        {"text", [](const PLTheme& t) { return Seen{t.text}; },  //
         rgb(29, 29, 31), standardWhite, rgb(29, 29, 31), standardWhite},
        {"text2", [](const PLTheme& t) { return Seen{t.text2}; },  //
         rgb(60, 60, 67, 0.62), rgb(235, 235, 245, 0.6), rgb(60, 60, 67, 0.62),
         rgb(235, 235, 245, 0.6)},
        {"text3", [](const PLTheme& t) { return Seen{t.text3}; },  //
         rgb(60, 60, 67, 0.4), rgb(235, 235, 245, 0.32), rgb(60, 60, 67, 0.4),
         rgb(235, 235, 245, 0.32)},
        {"panelBG",
         [](const PLTheme& t) {
             // Passes on the flag with the colour, since the solid presets expect a colour here
             // and the glassy ones the material.
             return Seen{t.panelBG.color, t.panelBG.isMaterial()};
         },
         rgb(236, 234, 238), rgb(43, 43, 46), material, material},
        {"sidebarBG", [](const PLTheme& t) { return Seen{t.sidebarBG}; },  //
         black(0.018), black(0.16), black(0.015), black(0.08)},
        {"selBG", [](const PLTheme& t) { return Seen{t.selBG}; },  //
         standardWhite, white(0.13), white(0.55), white(0.1)},
        {"hoverBG", [](const PLTheme& t) { return Seen{t.hoverBG}; },  //
         black(0.05), white(0.07), black(0.04), white(0.06)},
        {"hairline", [](const PLTheme& t) { return Seen{t.hairline}; },  //
         black(0.08), white(0.09), black(0.06), white(0.07)},
        {"kbd", [](const PLTheme& t) { return Seen{t.kbd}; },  //
         rgb(60, 60, 67, 0.4), rgb(235, 235, 245, 0.34), rgb(60, 60, 67, 0.4),
         rgb(235, 235, 245, 0.34)},
        {"toolHover", [](const PLTheme& t) { return Seen{t.toolHover}; },  //
         black(0.06), white(0.08), black(0.04), white(0.06)},
        {"border", [](const PLTheme& t) { return Seen{t.border}; },  //
         black(0.1), white(0.1), black(0.07), white(0.08)},
        {"selShadow colour", [](const PLTheme& t) { return Seen{t.selShadow.color}; },  //
         black(0.16), white(0.07), black(0.12), white(0.05)},
        {"selShadow radius, y",
         [](const PLTheme& t) {
             // The shadow takes two rows because one Expected describes either a colour or a
             // geometry. The empty colour here is not compared.
             return Seen{{}, false, t.selShadow.radius, t.selShadow.y};
         },
         shadow(1.25, 1), shadow(0, 0), shadow(1.25, 1), shadow(0, 0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.field);
        // Ties the table's columns to the presets. A preset added to PLTheme needs a column above
        // and a line here to be checked.
        const struct {
            const char* name;
            const PLTheme& preset;
            const Expected& expected;
        } presets[] = {
            {"lightSolid", PLTheme::lightSolid(), row.lightSolid},
            {"darkSolid", PLTheme::darkSolid(), row.darkSolid},
            {"lightGlassy", PLTheme::lightGlassy(), row.lightGlassy},
            {"darkGlassy", PLTheme::darkGlassy(), row.darkGlassy},
        };
        for (const auto& p : presets) {
            // Together with the field's name this pins a failure to one of the 52 combinations of
            // 13 rows and 4 presets.
            SCOPED_TRACE(p.name);
            expectField(row.seen(p.preset), p.expected);
        }
    }
}

TEST(PLTheme, AccentIsFixed) {
    EXPECT_EQ(PLTheme::accent(), QColor(122, 90, 245));
    EXPECT_EQ(PLTheme::accent().alpha(), 255);
}

TEST(PLThemeKey, PaletteIsHandedDownTheObjectTree) {
    // The window lives on the stack and deletes its children, so content and tile need no cleanup.
    QObject window;
    QObject* content = new QObject(&window);
    QObject* tile = new QObject(content);
    // With no palette set on the object or its ancestors, the light solid preset is the fallback.
    EXPECT_EQ(plTheme(tile), PLTheme::lightSolid());

    setPLTheme(&window, PLTheme::darkGlassy());
    // The tile finds the window's palette two levels up, past content, which has none of its own
    // yet.
    EXPECT_EQ(plTheme(tile), PLTheme::darkGlassy());
    EXPECT_EQ(plTheme(&window), PLTheme::darkGlassy());

    // The nearest palette wins: the tile now takes the one from content, and the window above
    // keeps its own.
    setPLTheme(content, PLTheme::lightGlassy());
    EXPECT_EQ(plTheme(tile), PLTheme::lightGlassy());
    EXPECT_EQ(plTheme(&window), PLTheme::darkGlassy());
}

}  // namespace
}  // namespace pellora
