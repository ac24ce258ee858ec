/*
 * Checks how much of each screen is left once panels have reserved strips along the edges of the X
 * root window, and which screens are reported when there is no X server. The first part feeds a
 * table of struts to the static visibleArea and needs no display. The second unsets DISPLAY and
 * compares the result with Qt's own screen geometry.
 */
#include "platform/linux/XcbScreens.h"

#include "support/QtPrinting.h"
#include "support/ScopedEnvironment.h"
#include "support/ScreenPrinting.h"
#include "support/TestContext.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using platform::XcbScreens;
using Strut = XcbScreens::Strut;

// A root window of two monitors side by side: a wide one and, on its right, a small one whose
// lower edge is well above the root window's.
const QSize root{2560, 1080};
const QRect wide{0, 0, 1920, 1080};
const QRect small{1920, 0, 640, 480};

TEST(XcbScreensTest, EachScreenLosesOnlyWhatIsReservedAlongItsOwnEdges) {
    // The struts go in together, and the two rectangles are what must remain of each screen. A
    // reservation that would leave a screen nothing, or whose range runs backwards, is expected to
    // leave it whole.
    struct Case {
        const char* name;
        std::vector<Strut> struts;
        QRect wide;
        QRect small;
    };
    // Thickness counts from the root window's edge, not the screen's: 630 from the bottom of 1080
    // leaves the small screen 450 rows, and 48 from the right of 2560 ends it at 2512, so 592
    // columns remain. A range that touches a screen cuts its full width, and the thickest strut
    // wins: 45 over columns 100 to 200 leaves the wide one 1035 rows.
    const Case cases[] = {
        {"none", {}, wide, small},
        {"partial, bottom of the wide one",
         {Strut{.bottom = 40, .bottomStartX = 0, .bottomEndX = 1919}},
         {0, 0, 1920, 1040},
         small},
        // The small screen's lower edge is 600 above the root window's.
        {"partial, bottom of the small one",
         {Strut{.bottom = 630, .bottomStartX = 1920, .bottomEndX = 2559}},
         wide,
         {1920, 0, 640, 450}},
        {"plain, left and top",
         {Strut::wholeEdges(60, 0, 25, 0)},
         {60, 25, 1860, 1055},
         {1920, 25, 640, 455}},
        {"plain, right", {Strut::wholeEdges(0, 48, 0, 0)}, wide, {1920, 0, 592, 480}},
        {"on the inner edge of the small one",
         {Strut{.left = 1980, .leftStartY = 0, .leftEndY = 479}},
         wide,
         {1980, 0, 580, 480}},
        {"partial range beside both screens",
         {Strut{.left = 60, .leftStartY = 2000, .leftEndY = 2100}},
         wide,
         small},
        {"the thicker of two on one edge",
         {Strut{.bottom = 30, .bottomStartX = 0, .bottomEndX = 1919},
          Strut{.bottom = 45, .bottomStartX = 100, .bottomEndX = 200}},
         {0, 0, 1920, 1035},
         small},
        {"hostile: larger than every screen",
         {Strut::wholeEdges(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)},
         wide,
         small},
        {"hostile: thicker than the root window",
         {Strut{.bottom = 5000, .bottomStartX = 0, .bottomEndX = 2559}},
         wide,
         small},
        {"hostile: a range that ends before it starts",
         {Strut{.bottom = 40, .bottomStartX = 1919, .bottomEndX = 0}},
         wide,
         small},
        {"hostile: left and right that cross",
         {Strut::wholeEdges(1000, 1600, 0, 0)},
         {0, 0, 1920, 1080},
         small},
    };
    for (const Case& c : cases) {
        // Names the table row in a failure message, as both checks below are shared by all rows.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XcbScreens::visibleArea(wide, root, c.struts), c.wide);
        EXPECT_EQ(XcbScreens::visibleArea(small, root, c.struts), c.small);
    }
}

class XcbScreensWithoutDisplayTest : public test::ContextTest {};

TEST_F(XcbScreensWithoutDisplayTest, QtsAvailableGeometryStandsInWithoutAnXServer) {
    test::ScopedEnvironment environment;
    // Unset before the object is made, so that it finds no display to connect to.
    environment.set("DISPLAY", std::nullopt);
    XcbScreens screens;
    QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_TRUE(primary);
    const std::vector<platform::Screens::Screen> all = screens.screens();
    ASSERT_EQ(all.size(), static_cast<size_t>(QGuiApplication::screens().size()));
    // Qt's offscreen screen has no name; the panel still needs one to find it again.
    EXPECT_EQ(all.front().name,
              primary->name().isEmpty() ? QStringLiteral("screen") : primary->name());
    // Expected values pass through the same conversion from Qt's coordinates, built on the primary
    // screen's geometry; the first reported screen has to be the primary one for them to match.
    const platform::ScreenCoordinates convert(primary->geometry());
    EXPECT_EQ(all.front().frame, convert.fromQt(QRectF(primary->geometry())));
    EXPECT_EQ(all.front().visibleFrame, convert.fromQt(QRectF(primary->availableGeometry())));
    EXPECT_EQ(screens.coordinates(), convert);
}

}  // namespace
}  // namespace pellora
