/*
 * Tests the Qt window behind the panel without its controller: flags, y-up frames, masking, fades
 * and the sorting of windows by kind. Real widgets are shown, while screens and window-system
 * hints are fakes, so a test sets the compositor or the server's focus by a field and reads the
 * hint calls back in order. The kinds checked at the end are the input of the decision on whether
 * the panel hides when focus moves.
 */
#include "panel/PelloraPanel.h"
#include "panel/QtPanelWindow.h"

#include "fakes/FakeOwnWindowHints.h"
#include "fakes/FakeScreens.h"
#include "support/QtPrinting.h"
#include "support/ScreenPrinting.h"

#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace pellora {
namespace {

class QtPanelWindowTest : public ::testing::Test {
protected:
    // The window is already built when the screen is set, members coming before the constructor
    // body.
    QtPanelWindowTest() {
        screens.setQtScreens(
            {{QStringLiteral("main"), QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 805)}});
    }

    // Both fakes come before window, which takes them in its constructor and is destroyed first.
    test::FakeScreens screens;
    test::FakeOwnWindowHints hints;
    QtPanelWindow window{screens, hints};
};

TEST_F(QtPanelWindowTest, TheWindowIsAFramelessToolAboveOthersThatTakesTheKeyboard) {
    const Qt::WindowFlags flags = window.panel().windowFlags();
    EXPECT_EQ(window.panel().windowType(), Qt::Tool);
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_FALSE(flags.testFlag(Qt::X11BypassWindowManagerHint));
    EXPECT_TRUE(window.panel().testAttribute(Qt::WA_TranslucentBackground));
}

TEST_F(QtPanelWindowTest, FramesAreInYUpPointsAndTheContentImposesNoSize) {
    auto content = std::make_unique<QWidget>();
    // Larger than the frame below: a layout that honoured it would grow the panel beyond 600 x
    // 340.
    content->setMinimumSize(900, 900);
    QPointer<QWidget> first = content.get();
    window.setContent(std::move(content));
    window.setFrame({420, 78, 600, 340});
    // On the 900-point screen the top is 900 - 78 - 340 = 482.
    EXPECT_EQ(window.panel().geometry(), QRect(420, 482, 600, 340));
    EXPECT_EQ(window.frame(), platform::ScreenRect(420, 78, 600, 340));

    window.orderFrontAndMakeKey();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.panel()));
    EXPECT_EQ(window.panel().size(), QSize(600, 340));
    EXPECT_EQ(first->geometry(), QRect(0, 0, 600, 340));
    // The hints go on before the map, the activation once the window is up.
    EXPECT_EQ(hints.calls,
              (std::vector<test::FakeOwnWindowHints::Record>{
                  {test::FakeOwnWindowHints::Call::prepareForMap, window.panel().windowHandle()},
                  {test::FakeOwnWindowHints::Call::restateAfterMap, window.panel().windowHandle()},
                  {test::FakeOwnWindowHints::Call::activate, window.panel().windowHandle()}}));

    window.setContent(std::make_unique<QWidget>());
    // Replacing the content deletes the old one; the QPointer has gone null.
    EXPECT_FALSE(first);
    window.orderOut();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(QtPanelWindowTest, WithoutACompositorThePanelIsCutToItsRoundedShape) {
    hints.compositor = false;
    window.setFrame({0, 100, 200, 100});
    window.orderFrontAndMakeKey();
    EXPECT_FALSE(window.panel().isCompositing());
    const QRegion mask = window.panel().mask();
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    // (199, 99) is the last pixel of 200 x 100. The middle of the top edge stays in the mask, so
    // the cut is at the corners.
    EXPECT_FALSE(mask.contains(QPoint(199, 99)));
    EXPECT_TRUE(mask.contains(QPoint(100, 50)));
    EXPECT_TRUE(mask.contains(QPoint(100, 0)));
    window.orderOut();

    // Changed while the window is hidden; the next orderFrontAndMakeKey picks it up and drops the
    // mask.
    hints.compositor = true;
    window.orderFrontAndMakeKey();
    EXPECT_TRUE(window.panel().isCompositing());
    EXPECT_TRUE(window.panel().mask().isEmpty());
}

TEST_F(QtPanelWindowTest, AFadeEndsWithItsCompletionAndAReplacedOneNeverCompletes) {
    window.orderFrontAndMakeKey();
    int outs = 0, ins = 0;
    window.animateAlpha(0, 0.05, QEasingCurve(), [&] { ++outs; });
    // Replaces the first fade before the event loop has run, so that one has had no chance to end.
    window.animateAlpha(1, 0.05, QEasingCurve(), [&] { ++ins; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ins == 1; }, 5000));
    // Twice the 0.05 s duration, enough for a leftover of the first fade to show itself.
    QTest::qWait(100);
    EXPECT_EQ(outs, 0);
    EXPECT_EQ(window.alpha(), 1);
}

// With no window of ours focused, the server's focus tells a keyboard grab (a hot key held
// down) from the keyboard going elsewhere.
TEST_F(QtPanelWindowTest, NoFocusWindowIsThePanelsOwnWhileTheServerKeepsTheFocusOnIt) {
    window.orderFrontAndMakeKey();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.panel()));
    // A window that took the keyboard and went leaves no focus window behind.
    auto other = std::make_unique<QWidget>();
    other->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(other.get()));
    other.reset();
    ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);

    for (const bool serverFocus : {false, true}) {
        SCOPED_TRACE(serverFocus);
        hints.inputFocus = serverFocus;
        EXPECT_EQ(window.keyWindowKind(),
                  serverFocus ? PanelWindowKind::panelOwn : PanelWindowKind::none);
    }
    window.orderOut();
    // The loop left inputFocus at true, yet a hidden panel gives none.
    EXPECT_EQ(window.keyWindowKind(), PanelWindowKind::none);
}

// Which window of ours has the keyboard, as the resign check reads it.
TEST_F(QtPanelWindowTest, KindsOfWindows) {
    // winId() creates the native window; until then windowHandle() is null.
    window.panel().winId();
    QWindow* panel = window.panel().windowHandle();
    QDialog alert(&window.panel());
    QMenu popover(&window.panel());
    QMenu trayMenu;
    QWidget settings;
    QWidget otherPanel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    // Same frameless hint as otherPanel but not a tool, which makes it other, the kind the resign
    // rule orders out.
    QWidget untitled(nullptr, Qt::Window | Qt::FramelessWindowHint);
    QWidget decoratedTool(nullptr, Qt::Tool);
    // Differs from alert in having no parent, which turns panelOwn into titled.
    QDialog loneDialog;
    const struct {
        const char* name;
        QWidget* widget;
        PanelWindowKind expected;
    } cases[] = {
        {"the panel", &window.panel(), PanelWindowKind::panelOwn},
        {"a dialog of the panel", &alert, PanelWindowKind::panelOwn},
        {"a popover of the panel", &popover, PanelWindowKind::panelOwn},
        {"a menu of our own elsewhere", &trayMenu, PanelWindowKind::panelOwn},
        {"the settings window", &settings, PanelWindowKind::titled},
        {"a dialog of no window", &loneDialog, PanelWindowKind::titled},
        {"a decorated tool window", &decoratedTool, PanelWindowKind::titled},
        {"another frameless tool window", &otherPanel, PanelWindowKind::otherPanel},
        {"a frameless window", &untitled, PanelWindowKind::other},
    };
    EXPECT_EQ(QtPanelWindow::kindOf(nullptr, panel), PanelWindowKind::none);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.widget->winId();
        EXPECT_EQ(QtPanelWindow::kindOf(c.widget->windowHandle(), panel), c.expected);
    }
}

}  // namespace
}  // namespace pellora
