/*
 * Checks the conversion between Qt's rectangles, with y growing downwards, and y-up rectangles
 * measured from the primary screen's lower left corner, in both directions and for edges that fall
 * between pixels.
 */
#include "platform/ScreenCoordinates.h"

#include "support/ScreenPrinting.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

using platform::ScreenCoordinates;
using platform::ScreenRect;

TEST(ScreenCoordinatesTest, ThePrimaryScreensLowerLeftCornerIsTheOrigin) {
    struct Case {
        const char* name;
        QRect primary;
        QRect rect;
        ScreenRect yUp;
    };
    // The new y is the primary's lower edge in Qt minus the rectangle's: 900 - 25 = 875 for the
    // top bar, 1924 - 1024 = 900 above the lowered primary.
    const Case cases[] = {
        {"the primary itself", {0, 0, 1440, 900}, {0, 0, 1440, 900}, {0, 0, 1440, 900}},
        {"a top bar", {0, 0, 1440, 900}, {0, 0, 1440, 25}, {0, 875, 1440, 25}},
        {"a screen above", {0, 0, 1440, 900}, {0, -1024, 1280, 1024}, {0, 900, 1280, 1024}},
        {"the primary below another",
         {0, 1024, 1440, 900},
         {0, 1024, 1440, 900},
         {0, 0, 1440, 900}},
        {"above a lowered primary", {0, 1024, 1440, 900}, {0, 0, 1280, 1024}, {0, 900, 1280, 1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenCoordinates convert(c.primary);
        EXPECT_EQ(convert.fromQt(QRectF(c.rect)), c.yUp);
        EXPECT_EQ(convert.toQt(c.yUp), c.rect);
    }
}

TEST(ScreenCoordinatesTest, WindowsThatMeetInPointsMeetInPixels) {
    const ScreenCoordinates convert(QRect(0, 0, 1440, 900));
    // Both share the edge 440.75, which is 459.25 from the top; rounded differently for each, it
    // would leave a gap or an overlap.
    const QRect lower = convert.toQt(ScreenRect{10.5, 100.25, 592.5, 340.5});
    const QRect upper = convert.toQt(ScreenRect{10.5, 440.75, 592.5, 20});
    EXPECT_EQ(upper.bottom() + 1, lower.top());
    EXPECT_EQ(lower.left(), upper.left());
    EXPECT_EQ(lower.right(), upper.right());
}

}  // namespace
}  // namespace pellora
