#include "shell/PanelBackground.h"

#include "support/QtPrinting.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using platform::ColorScheme;

// The glassy material has no colour: a translucent stand-in with a compositor, the solid
// preset's colour without one (else the window would show black behind it).
TEST(PanelBackgroundTest, TheFillOfEachPaletteWithAndWithoutACompositor) {
    struct Case {
        ColorScheme scheme;
        bool glassy;
        bool compositor;
        QColor fill;
    } cases[] = {
        {ColorScheme::light, false, true, PLTheme::lightSolid().panelBG.color},
        {ColorScheme::dark, false, false, PLTheme::darkSolid().panelBG.color},
        {ColorScheme::light, true, true,
         QColor::fromRgbF(246 / 255.0, 246 / 255.0, 248 / 255.0, 0.8)},
        {ColorScheme::dark, true, true, QColor::fromRgbF(30 / 255.0, 30 / 255.0, 32 / 255.0, 0.75)},
        {ColorScheme::light, true, false, PLTheme::lightSolid().panelBG.color},
        {ColorScheme::dark, true, false, PLTheme::darkSolid().panelBG.color},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "dark " << (c.scheme == ColorScheme::dark) << " glassy " << c.glassy
                     << " compositor " << c.compositor);
        const QColor fill =
            panelBackground::fill(PLTheme::resolved(c.scheme, c.glassy), c.scheme, c.compositor);
        EXPECT_EQ(fill, c.fill);
        if (!c.compositor) {
            EXPECT_EQ(fill.alpha(), 255);
        }
    }
}

TEST(PanelBackgroundTest, TheCardIsRoundedAndBorderedInside) {
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const PLTheme& theme = PLTheme::darkSolid();
    {
        QPainter painter(&image);
        panelBackground::paint(painter, QRectF(image.rect()), theme, ColorScheme::dark, true);
    }
    // Outside the corner's arc nothing is painted; the middle is the fill.
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(image.pixelColor(100, 50), theme.panelBG.color);
    // The border lies on the edge, inside it.
    EXPECT_NE(image.pixelColor(100, 0), theme.panelBG.color);
    EXPECT_GT(image.pixelColor(100, 0).alpha(), 0);
}

}  // namespace
}  // namespace pellora
