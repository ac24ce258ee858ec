/*
 * Checks where a popover opens in relation to its anchor, and how Escape closes it. Each test
 * first places a small window on the screen and waits for it to show, then opens a popover with
 * content of a fixed size and compares global positions.
 */
#include "shell/Popover.h"

#include "support/QtPrinting.h"
#include "support/TestContext.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace pellora {
namespace {

class PopoverTest : public test::ContextTest {
protected:
    // A window holding a 28 by 28 anchor at `where` on the screen.
    void placeAnchor(QPoint where) {
        // Without a frame the window's geometry is exactly the anchor's place on the screen.
        window.setWindowFlag(Qt::FramelessWindowHint);
        window.setGeometry(QRect(where, QSize(28, 28)));
        anchor = new QWidget(&window);
        anchor->setGeometry(0, 0, 28, 28);
        window.show();
        // Positions mapped to the screen can be relied on only once the window is really up.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    Popover* open() {
        auto* popover = new Popover(anchor);
        auto* content = new QWidget;
        content->setFixedSize(300, 160);
        popover->setContent(content);
        popover->popup();
        return popover;
    }
    QRect available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    QWidget window;
    QWidget* anchor = nullptr;
};

TEST_F(PopoverTest, OpensBelowTheAnchorWithTheArrowAtItsCentre) {
    // 14 is half the anchor's width, which centres it; 200 above the middle leaves room for the
    // popover below.
    placeAnchor(available().center() - QPoint(14, 200));
    Popover* popover = open();
    EXPECT_EQ(popover->placement(), Popover::Placement::below);
    EXPECT_EQ(popover->size(), QSize(300, 160 + Popover::arrowHeight));
    EXPECT_EQ(popover->content()->geometry(), QRect(0, Popover::arrowHeight, 300, 160));
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    // QRect::bottom() is the last row inside, so the popover starts one row further down.
    EXPECT_EQ(popover->geometry().top(), anchorRect.bottom() + 1);
    // For a width of 28, QRect::center() rounds down to left + 13; adding 1 gives the true middle,
    // left + 14.
    EXPECT_EQ(popover->mapToGlobal(popover->arrowTip().toPoint()).x(), anchorRect.center().x() + 1);
}

// With no room below, it opens above; pushed inside the screen's edge, the arrow still points at
// the anchor.
TEST_F(PopoverTest, FlipsAboveAndStaysOnTheScreen) {
    const QRect screen = available();
    // The 28 pixel anchor leaves 13 rows below it, too few for 160 plus the arrow. Its middle is
    // 26 from the right edge, so a centred popover 300 wide would stick out and has to move left.
    placeAnchor(QPoint(screen.right() - 40, screen.bottom() - 40));
    Popover* popover = open();
    EXPECT_EQ(popover->placement(), Popover::Placement::above);
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    EXPECT_EQ(popover->geometry().bottom(), anchorRect.top() - 1);
    EXPECT_EQ(popover->geometry().right(), screen.right());
    // The arrow is now at the bottom, so the content starts at the top.
    EXPECT_EQ(popover->content()->geometry().top(), 0);
    const QPoint tip = popover->mapToGlobal(popover->arrowTip().toPoint());
    EXPECT_EQ(tip.x(), anchorRect.center().x() + 1);
    EXPECT_EQ(tip.y(), anchorRect.top());
}

TEST_F(PopoverTest, EscapeClosesItAndTellsOnce) {
    placeAnchor(available().center());
    Popover* popover = open();
    int closed = 0;
    QObject::connect(popover, &Popover::closed, [&] { ++closed; });
    // The key goes to the content, not the popover, as it would with focus inside.
    QTest::keyClick(popover->content(), Qt::Key_Escape);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace pellora
