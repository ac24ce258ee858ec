/*
 * Checks how the Dock's edge, the panel's origin and the pointer's presence over the Dock follow
 * from a screen's frame and its visible frame. Coordinates here have their origin at the lower
 * left with y growing upwards, the opposite of Qt's. The first tests feed hand-made screens
 * straight to the geometry functions. The second-screen tests start from Qt rectangles and pixels,
 * convert them through the fake screens, and carry the result through the same functions and
 * partly back to Qt.
 */
#include "panel/DockGeometry.h"

#include "fakes/FakeScreens.h"
#include "support/ScreenPrinting.h"

#include <gtest/gtest.h>

#include <optional>

namespace pellora {
namespace {

using platform::ScreenRect;
using Screen = platform::Screens::Screen;

// The visible frames below are cut out of this one, and what is missing on a side is that side's
// inset.
const ScreenRect frame{0, 0, 1440, 900};
const QSizeF panel{600, 340};

Screen withVisible(ScreenRect visible) {
    return Screen{QStringLiteral("main"), frame, visible};
}

// 70 is missing at the bottom and 900 - (70 + 805) = 25 at the top. The other screens lose the
// same 25 at the top, and it never counts as a Dock edge, not even when it is the only inset.
const Screen bottomDock = withVisible({0, 70, 1440, 805});
const Screen leftDock = withVisible({80, 0, 1360, 875});
const Screen rightDock = withVisible({0, 0, 1360, 875});
const Screen hiddenDock = withVisible({0, 0, 1440, 875});

// Ties have a fixed order. With left and right both at 80 (1440 - 80 - 1280) the right wins, while
// a bottom equal to a side wins over it, and so does a bottom of zero when all three are zero.
TEST(DockGeometryTest, TheDockEdgeComesFromTheLargestInset) {
    struct Case {
        const char* name;
        Screen screen;
        DockEdge edge;
    };
    const Case cases[] = {
        {"bottom", bottomDock, DockEdge::bottom},
        {"left", leftDock, DockEdge::left},
        {"right", rightDock, DockEdge::right},
        {"hidden: all insets zero", hiddenDock, DockEdge::bottom},
        {"left and right equal, above the bottom", withVisible({80, 0, 1280, 875}),
         DockEdge::right},
        {"bottom equal to a side", withVisible({80, 80, 1360, 795}), DockEdge::bottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DockGeometry::dockEdge(c.screen), c.edge);
    }
}

// The panel keeps 8 from the visible frame on the Dock's side: 70 + 8 = 78 at the bottom, 80 + 8 =
// 88 on the left, 1360 - 8 - 600 = 752 on the right. Along the Dock it is centred on the anchor
// and then clamped: 100 - 300 gives -200, raised to 0, and 880 - 170 gives 710, lowered to 875 -
// 340 = 535. Without an anchor it is centred on the full frame, 450 - 170 = 280, not on the
// visible one.
TEST(DockGeometryTest, PanelOriginsBesideTheDock) {
    struct Case {
        const char* name;
        Screen screen;
        std::optional<QPointF> anchor;
        QPointF origin;
    };
    const Case cases[] = {
        {"bottom, no anchor", bottomDock, std::nullopt, {420, 78}},
        {"bottom, anchor x 100", bottomDock, QPointF(100, 30), {0, 78}},
        {"bottom, anchor x 1400", bottomDock, QPointF(1400, 30), {840, 78}},
        {"left, no anchor", leftDock, std::nullopt, {88, 280}},
        {"left, anchor y 880", leftDock, QPointF(40, 880), {88, 535}},
        {"left, anchor y 10", leftDock, QPointF(40, 10), {88, 0}},
        {"right, no anchor", rightDock, std::nullopt, {752, 280}},
        {"hidden", hiddenDock, std::nullopt, {420, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DockGeometry::panelOrigin(panel, c.anchor, c.screen), c.origin);
    }
}

TEST(DockGeometryTest, APanelTooLargeKeepsToTheLowerAndLeftEdges) {
    // The inner minimum would put it below and left of the visible frame; the outer maximum wins.
    const QSizeF huge{2000, 2000};
    EXPECT_EQ(DockGeometry::panelOrigin(huge, std::nullopt, bottomDock), QPointF(0, 70));
    EXPECT_EQ(DockGeometry::panelOrigin(huge, std::nullopt, leftDock), QPointF(88, 0));
    // On the sides x is not clamped.
    EXPECT_EQ(DockGeometry::panelOrigin(huge, std::nullopt, rightDock), QPointF(-648, 0));
}

// The frame includes its left and lower edges but not its right and upper ones, so x 1440 is off
// the screen and 1439.5 is on it. A pointer exactly on the visible frame's edge does not count as
// over the Dock, on either side.
TEST(DockGeometryTest, ThePointerIsOverTheDockOnlyBeyondTheVisibleFrame) {
    struct Case {
        const char* name;
        Screen screen;
        QPointF pointer;
        bool over;
    };
    const Case cases[] = {
        {"bottom, in the strip", bottomDock, {300, 40}, true},
        {"bottom, on the visible edge", bottomDock, {300, 70}, false},
        {"bottom, high up", bottomDock, {300, 500}, false},
        {"bottom, another screen's", bottomDock, {1700, 40}, false},
        {"bottom, lower left corner", bottomDock, {0, 0}, true},
        {"bottom, right edge of the frame", bottomDock, {1440, 40}, false},
        {"bottom, just inside the right edge", bottomDock, {1439.5, 40}, true},
        {"below the frame", bottomDock, {300, -1}, false},
        {"left, in the strip", leftDock, {79, 400}, true},
        {"left, on the visible edge", leftDock, {80, 400}, false},
        {"right, in the strip", rightDock, {1361, 400}, true},
        {"right, on the visible edge", rightDock, {1360, 400}, false},
        {"hidden Dock", hiddenDock, {300, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QPointF> over = DockGeometry::mouseOverDock(c.screen, c.pointer);
        EXPECT_EQ(over.has_value(), c.over);
        if (over) {
            // The value handed back is the pointer itself, ready to serve as the anchor for the
            // panel's origin.
            EXPECT_EQ(*over, c.pointer);
        }
    }
}

// Qt puts the second screen above and to the left of the primary, at negative coordinates; its
// Dock is on its left.
class SecondScreenTest : public ::testing::Test {
protected:
    // These are Qt rectangles with y growing downwards, each a full geometry followed by the
    // available part. The second screen loses 64 on its left, from -1280 to -1216.
    SecondScreenTest() {
        screens.setQtScreens({
            {QStringLiteral("primary"), QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 805)},
            {QStringLiteral("second"), QRect(-1280, -1024, 1280, 1024),
             QRect(-1216, -1024, 1216, 1024)},
        });
    }

    // The first screen whose frame holds the pointer, as the panel picks it.
    std::optional<Screen> screenUnderPointer() {
        for (const Screen& screen : screens.screens()) {
            if (screen.frame.contains(screens.pointer())) {
                return screen;
            }
        }
        return std::nullopt;
    }

    test::FakeScreens screens;
};

// The flip is y = 900 - (top + height), with the primary screen's height for all screens. The
// primary's visible part gives 900 - (25 + 805) = 70, and the second screen, whose lower edge is
// at Qt's 0, gives 900.
TEST_F(SecondScreenTest, FramesTurnUpsideDownAroundThePrimaryScreensLowerEdge) {
    const std::vector<Screen> all = screens.screens();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].frame, ScreenRect(0, 0, 1440, 900));
    EXPECT_EQ(all[0].visibleFrame, ScreenRect(0, 70, 1440, 805));
    EXPECT_EQ(all[1].frame, ScreenRect(-1280, 900, 1280, 1024));
    EXPECT_EQ(all[1].visibleFrame, ScreenRect(-1216, 900, 1216, 1024));
    EXPECT_EQ(DockGeometry::dockEdge(all[0]), DockEdge::bottom);
    EXPECT_EQ(DockGeometry::dockEdge(all[1]), DockEdge::left);
    for (const Screen& screen : all) {
        SCOPED_TRACE(screen.name.toStdString());
        const QRect back = screens.coordinates().toQt(screen.frame);
        // Converting to Qt and back must restore the frame exactly.
        EXPECT_EQ(screens.coordinates().fromQt(QRectF(back)), screen.frame);
    }
    EXPECT_EQ(screens.coordinates().toQt(all[1].frame), QRect(-1280, -1024, 1280, 1024));
}

// A pixel is one unit high, so its row y becomes 899 - y rather than 900 - y. Row 0 gives 899,
// inside the primary, and row -1 gives 900, the second screen's lowest. Without the extra 1, pixel
// (0, 0) would fall outside the primary screen's frame.
TEST_F(SecondScreenTest, EachPixelBelongsToTheScreenQtShowsItOn) {
    struct Case {
        QPoint pixel;
        const char* screen;  // nullptr: off every screen
    };
    const Case cases[] = {
        {{0, 0}, "primary"},        {{1439, 899}, "primary"}, {{-1, -1}, "second"},
        {{-1280, -1024}, "second"}, {{-1, 0}, nullptr},       {{0, -1}, nullptr},
        {{1440, 899}, nullptr},     {{0, 900}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixel.x() << ", " << c.pixel.y());
        screens.setQtPointer(c.pixel);
        const std::optional<Screen> found = screenUnderPointer();
        if (c.screen) {
            ASSERT_TRUE(found);
            EXPECT_EQ(found->name, QString::fromLatin1(c.screen));
        } else {
            EXPECT_FALSE(found);
        }
    }
}

TEST_F(SecondScreenTest, APanelOpenedFromTheSecondScreensDockLandsBesideItInQt) {
    // The pointer ten pixels above the second screen's lower edge, over its Dock.
    screens.setQtPointer({-1250, -10});
    const std::optional<Screen> screen = screenUnderPointer();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->name, QStringLiteral("second"));
    const std::optional<QPointF> anchor = DockGeometry::mouseOverDock(*screen, screens.pointer());
    ASSERT_TRUE(anchor);
    // Row -10 becomes 899 + 10 = 909.
    EXPECT_EQ(*anchor, QPointF(-1250, 909));

    const QPointF origin = DockGeometry::panelOrigin(panel, anchor, *screen);
    // x is -1216 + 8 = -1208. Centring on the anchor would give 909 - 170 = 739, below the second
    // screen, so y is clamped up to its lower edge at 900.
    EXPECT_EQ(origin, QPointF(-1208, 900));
    // In Qt: 8 to the right of the Dock, on the lower edge of the second screen.
    EXPECT_EQ(screens.coordinates().toQt(origin, panel), QRect(-1208, -340, 600, 340));
}

TEST_F(SecondScreenTest, APointerOverTheSecondScreenButNotItsDockGivesNoAnchor) {
    // x -600 lies right of -1216, so the pointer is inside the second screen's visible frame.
    screens.setQtPointer({-600, -10});
    const std::optional<Screen> screen = screenUnderPointer();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(DockGeometry::mouseOverDock(*screen, screens.pointer()));
    // The primary screen's Dock strip is not this pixel's either.
    EXPECT_FALSE(DockGeometry::mouseOverDock(screens.screens().front(), screens.pointer()));
}

}  // namespace
}  // namespace pellora
