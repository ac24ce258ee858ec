/*
 * Drives FloatingPanelController through a fake window, screens and clock to check where the panel
 * lands, how it fades and what hides it. The fixture's factory records the window it makes, so a
 * test calls show, hide or setDesiredSize, or posts a notice, and then reads the recorded calls,
 * fades and resizes. A fade ends when the test calls finishFade, and deferred work runs on
 * runMainQueue or advance. Screens and pointers go in as Qt's y-down pixels; frames are checked in
 * y-up points.
 */
#include "panel/FloatingPanelController.h"

#include "FakePanelWindow.h"
#include "fakes/FakeDispatch.h"
#include "fakes/FakeScreens.h"
#include "fakes/MemoryDefaultsStorage.h"
#include "platform/UserDefaults.h"
#include "shell/EasingCurves.h"
#include "store/Notifications.h"
#include "store/PopupSettings.h"
#include "support/QtPrinting.h"
#include "support/ScreenPrinting.h"
#include "support/TestContext.h"

#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pellora {
namespace {

using platform::ScreenRect;
using test::FakePanelWindow;
using Call = FakePanelWindow::Call;

// Qt's y-down geometry of a 1440 x 900 screen with a 25-pixel menu strip on top and a 70-pixel
// Dock at the bottom: in y-up points its visible frame is (0, 70, 1440, 805).
const test::FakeScreens::QtScreen mainScreen{QStringLiteral("main"), QRect(0, 0, 1440, 900),
                                             QRect(0, 25, 1440, 805)};
// To its right, with a 60-pixel Dock at its bottom.
const test::FakeScreens::QtScreen secondScreen{QStringLiteral("second"), QRect(1440, 0, 1920, 1080),
                                               QRect(1440, 0, 1920, 1020)};

// The controller is declared after the screens and notifications it refers to, so it is destroyed
// before them. window and content are borrowed pointers, null until the factories have run.
class FloatingPanelControllerTest : public test::ContextTest {
protected:
    FloatingPanelControllerTest() {
        auto fake = std::make_unique<test::FakeDispatch>();
        // Taken before the move: the services own the fake from then on, and the tests still have
        // to run its queue.
        dispatch = fake.get();
        services.install<platform::Dispatch>(std::move(fake));
        services.install<platform::UserDefaultsCenter>(
            std::make_unique<platform::UserDefaultsCenter>(
                std::make_unique<test::MemoryDefaultsStorage>(), *dispatch,
                QStringLiteral("com.pellora.Pellora")));
        screens.setQtScreens({mainScreen});
        controller = std::make_unique<FloatingPanelController>(
            [this] {
                ++windowsMade;
                auto made = std::make_unique<FakePanelWindow>();
                window = made.get();
                return made;
            },
            [this] {
                auto made = std::make_unique<QWidget>();
                content = made.get();
                return made;
            },
            screens, notifications, *dispatch, services.get<PopupSettings>());
    }

    // Shown, with the fade-in ended and the calls so far forgotten.
    void showFully() {
        controller->show();
        // The newest fade is the fade-in just started. Only calls is cleared; fades keeps growing,
        // so later ones are found from its size.
        window->finishFade(window->fades.size() - 1);
        window->calls.clear();
    }

    void anchorAtDockIcon() {
        controller->setGroupProvider([] {
            AppGroup group = AppGroup::created(QStringLiteral("Work"), QStringLiteral("💼"));
            group.popupAnchor = PopupAnchor::dockIcon;
            return std::optional(group);
        });
    }

    test::FakeDispatch* dispatch = nullptr;
    test::FakeScreens screens;
    platform::NotificationCenter notifications;
    std::unique_ptr<FloatingPanelController> controller;
    FakePanelWindow* window = nullptr;
    QWidget* content = nullptr;
    int windowsMade = 0;
};

// The frame follows from the visible frame (0, 70, 1440, 805): x is (1440 - 600) / 2 = 420, and y
// is the Dock's top at 70 plus a gap of 8.
TEST_F(FloatingPanelControllerTest, ShowPlacesAboveTheDockAndFadesIn) {
    controller->show();
    ASSERT_EQ(windowsMade, 1);
    EXPECT_EQ(window->content(), content);
    // Frame and alpha come before orderFront, so the panel does not flash at an old place or
    // opacity.
    EXPECT_EQ(window->calls,
              (std::vector{Call::setFrame, Call::setAlpha, Call::orderFront, Call::animateAlpha}));
    EXPECT_EQ(window->frame(), ScreenRect(420, 78, 600, 340));
    ASSERT_EQ(window->fades.size(), 1u);
    EXPECT_EQ(window->fades[0].alpha, 1);
    EXPECT_EQ(window->fades[0].seconds, 0.18);
    EXPECT_EQ(window->fades[0].curve, easingCurves::easeOut());
    EXPECT_EQ(controller->placementScreenName(), QStringLiteral("main"));
    EXPECT_FALSE(controller->placementAnchor());

    controller->hide();
    ASSERT_EQ(window->fades.size(), 2u);
    EXPECT_EQ(window->fades[1].alpha, 0);
    EXPECT_EQ(window->fades[1].seconds, 0.18);
    EXPECT_EQ(window->fades[1].curve, easingCurves::easeIn());
    EXPECT_EQ(windowsMade, 1);
}

// Each row drives show, hide and the ends of fades (by the order they started in) and reads the
// state the panel is left in.
TEST_F(FloatingPanelControllerTest, ShowHideAndFadeCompletions) {
    struct Step {
        enum Op { show, hide, finish } op;
        std::size_t fade = 0;
    };
    // Fades are numbered from 0 as they start, whether show or hide began them. In the fifth row
    // they are show 0, hide 1, show 2 and hide 3: the ends of 1 and 2 belong to fades since
    // replaced, and the end of 3 gives the one orderOut.
    const struct {
        const char* name;
        std::vector<Step> steps;
        bool visible;
        double alpha;
        bool hiding;
        int orderOuts;
    } cases[] = {
        {"hide while hidden does nothing", {{Step::hide}}, false, 1, false, 0},
        {"a fade-out ends with the panel out at full alpha",
         {{Step::show}, {Step::finish, 0}, {Step::hide}, {Step::finish, 1}},
         false,
         1,
         false,
         1},
        {"show in a fade-out, the stale completion last",
         {{Step::show},
          {Step::finish, 0},
          {Step::hide},
          {Step::show},
          {Step::finish, 2},
          {Step::finish, 1}},
         true,
         1,
         false,
         0},
        {"hide, show, hide: the first fade-out's end does not order the second out early",
         {{Step::show},
          {Step::finish, 0},
          {Step::hide},
          {Step::show},
          {Step::finish, 2},
          {Step::hide},
          {Step::finish, 1}},
         true,
         1,
         true,
         0},
        {"... and the second's end does",
         {{Step::show},
          {Step::finish, 0},
          {Step::hide},
          {Step::show},
          {Step::hide},
          {Step::finish, 1},
          {Step::finish, 2},
          {Step::finish, 3}},
         false,
         1,
         false,
         1},
        {"hide twice restarts the fade-out; only the last end counts",
         {{Step::show}, {Step::finish, 0}, {Step::hide}, {Step::hide}, {Step::finish, 1}},
         true,
         1,
         true,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own controller, so fade numbers start at 0 again and no pending fade
        // carries over.
        FloatingPanelController fresh(
            [this] {
                auto made = std::make_unique<FakePanelWindow>();
                window = made.get();
                return made;
            },
            {}, screens, notifications, *dispatch, services.get<PopupSettings>());
        // Asking for the window makes it before the first step, so the row that just hides has a
        // panel to inspect. The cast holds because the factory above makes nothing but
        // FakePanelWindow.
        FakePanelWindow& panel = static_cast<FakePanelWindow&>(fresh.window());
        for (const Step& step : c.steps) {
            switch (step.op) {
                case Step::show:
                    fresh.show();
                    break;
                case Step::hide:
                    fresh.hide();
                    break;
                case Step::finish:
                    panel.finishFade(step.fade);
                    break;
            }
        }
        EXPECT_EQ(panel.isVisible(), c.visible);
        EXPECT_EQ(panel.alpha(), c.alpha);
        EXPECT_EQ(fresh.isHiding(), c.hiding);
        EXPECT_EQ(std::count(panel.calls.begin(), panel.calls.end(), Call::orderOut), c.orderOuts);
    }
}

// The screen is swapped while the panel is up, so placing it again would show as a setFrame call
// or a changed frame.
TEST_F(FloatingPanelControllerTest, ShowWhileShownOnlyRaisesAndTakesTheKeyboard) {
    showFully();
    screens.setQtScreens({secondScreen});
    controller->show();
    EXPECT_EQ(window->calls, std::vector{Call::orderFront});
    EXPECT_EQ(window->frame(), ScreenRect(420, 78, 600, 340));
    EXPECT_EQ(window->alpha(), 1);
}

// Takes one panel through what can become of a size request: stored while hidden, merged within a
// turn, dropped as equal or invalid, or kept without animation in a fade-out.
TEST_F(FloatingPanelControllerTest, SizeRequests) {
    // Hidden: kept for the next show, nothing animates.
    controller->setDesiredSize({500, 300});
    EXPECT_TRUE(dispatch->scheduledDelays().empty());
    controller->show();
    EXPECT_EQ(window->frame(), ScreenRect(470, 78, 500, 300));
    window->finishFade(0);

    // Two in one turn: one animation, to the second.
    controller->setDesiredSize({700, 400});
    controller->setDesiredSize({800, 200});
    // A request only queues the resize, which lets the second replace the first before the queue
    // runs.
    EXPECT_TRUE(window->resizes.empty());
    dispatch->runMainQueue();
    ASSERT_EQ(window->resizes.size(), 1u);
    // x is (1440 - 800) / 2 = 320. The bottom edge stays at 78, so a change of height moves the
    // top.
    EXPECT_EQ(window->resizes[0].frame, ScreenRect(320, 78, 800, 200));
    EXPECT_EQ(window->resizes[0].seconds, 0.18);
    EXPECT_EQ(window->resizes[0].curve, easingCurves::easeOut());

    // An equal size is dropped at once.
    const std::size_t scheduled = dispatch->scheduledDelays().size();
    controller->setDesiredSize({800, 200});
    EXPECT_EQ(dispatch->scheduledDelays().size(), scheduled);

    // Through the notice; anything but a QSizeF under "size" is ignored.
    notifications.post(panelDesiredSizeChangedNotification,
                       {{notificationKeys::size, QSizeF(640, 360)}});
    notifications.post(panelDesiredSizeChangedNotification,
                       {{notificationKeys::size, QStringLiteral("1x1")}});
    notifications.post(panelDesiredSizeChangedNotification, {});
    // Not a size at all: it would never equal the last one.
    notifications.post(
        panelDesiredSizeChangedNotification,
        {{notificationKeys::size, QSizeF(std::numeric_limits<double>::quiet_NaN(), 300)}});
    // The three bad posts must neither replace 640 x 360 nor add a resize of their own.
    EXPECT_EQ(controller->desiredSize(), QSizeF(640, 360));
    dispatch->runMainQueue();
    ASSERT_EQ(window->resizes.size(), 2u);
    EXPECT_EQ(window->resizes[1].frame, ScreenRect(400, 78, 640, 360));

    // Fading out: kept, not animated, and a resize already queued does nothing.
    controller->setDesiredSize({300, 300});
    // 300 x 300 is already queued when the hide starts, and 350 x 300 arrives during the fade-out.
    // Neither may animate, so resizes stays at 2.
    controller->hide();
    controller->setDesiredSize({350, 300});
    dispatch->runMainQueue();
    EXPECT_EQ(window->resizes.size(), 2u);
    EXPECT_EQ(controller->desiredSize(), QSizeF(350, 300));
}

// The limit is the visible frame less 8 points on each side: 1440 - 16 = 1424 and 875 - 16 = 859.
// A 10 x 8 frame would leave -6 x -8, so the lower bound lifts both to 1.
TEST_F(FloatingPanelControllerTest, TheSizeIsClampedToTheVisibleFrameAndNeverBelowOnePoint) {
    const struct {
        QSizeF desired;
        ScreenRect visible;
        QSizeF expected;
    } cases[] = {
        {{2000, 2000}, {0, 0, 1440, 875}, {1424, 859}},
        {{600, 340}, {0, 70, 1440, 805}, {600, 340}},
        {{600, 340}, {0, 0, 10, 8}, {1, 1}},
        {{-5, 0}, {0, 0, 1440, 875}, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.desired.width() << " x " << c.desired.height());
        EXPECT_EQ(FloatingPanelController::clampedSize(c.desired, c.visible), c.expected);
    }

    // On show and on resize alike.
    screens.setQtScreens(
        {{QStringLiteral("main"), QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 875)}});
    controller->setDesiredSize({2000, 2000});
    controller->show();
    EXPECT_EQ(window->frame(), ScreenRect(8, 8, 1424, 859));
    controller->setDesiredSize({2000, 1000});
    dispatch->runMainQueue();
    // 2000 x 1000 clamps to the same 1424 x 859, yet a resize is recorded: requests are compared
    // as asked for, before clamping.
    ASSERT_EQ(window->resizes.size(), 1u);
    EXPECT_EQ(window->resizes[0].frame, ScreenRect(8, 8, 1424, 859));
}

// Tries show during a fade-out and again once hidden, both with no screen and with one whose
// visible frame is empty.
TEST_F(FloatingPanelControllerTest, WithoutAUsableScreenShowChangesNothing) {
    const struct {
        const char* name;
        std::vector<test::FakeScreens::QtScreen> screens;
    } cases[] = {
        {"no screen", {}},
        {"an empty visible frame", {{QStringLiteral("ghost"), QRect(0, 0, 0, 0), QRect()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screens.setQtScreens({mainScreen});
        showFully();
        controller->hide();
        ASSERT_TRUE(controller->isHiding());
        screens.setQtScreens(c.screens);

        // A show with nowhere to go leaves the fade-out to end as it would have.
        controller->show();
        EXPECT_TRUE(controller->isHiding());
        // showFully cleared the calls, so the lone animateAlpha is the hide's own fade-out.
        EXPECT_EQ(window->calls, std::vector{Call::animateAlpha});
        // The newest fade is still the hide's. Its end must order the panel out, which fails if
        // the show without a screen cancelled it.
        window->finishFade(window->fades.size() - 1);
        EXPECT_FALSE(window->isVisible());
        window->calls.clear();
        controller->show();
        EXPECT_TRUE(window->calls.empty());
        EXPECT_FALSE(window->isVisible());
    }

    // Shown, then the screens go: a resize does nothing.
    screens.setQtScreens({mainScreen});
    showFully();
    screens.setQtScreens({});
    controller->setDesiredSize({500, 300});
    dispatch->runMainQueue();
    EXPECT_TRUE(window->resizes.empty());
}

// x is 1440 + (1920 - 600) / 2 = 2100. The main screen's height sets the y-up origin, so the
// visible frame starts at 900 - 1020 = -120, and the gap of 8 gives -112.
TEST_F(FloatingPanelControllerTest, AScreenThatWentFallsBackToTheMainScreen) {
    screens.setQtScreens({mainScreen, secondScreen});
    screens.setMainScreenName(QStringLiteral("second"));
    showFully();
    EXPECT_EQ(controller->placementScreenName(), QStringLiteral("second"));
    // In y-up points the second screen's frame is (1440, -180, 1920, 1080), its visible frame
    // (1440, -120, 1920, 1020).
    EXPECT_EQ(window->frame(), ScreenRect(2100, -112, 600, 340));

    // The panel's screen goes while it is shown. The resize then centres it on the main screen, at
    // (1440 - 500) / 2 = 470, and updates the recorded screen name.
    screens.setQtScreens({mainScreen});
    controller->setDesiredSize({500, 300});
    dispatch->runMainQueue();
    ASSERT_EQ(window->resizes.size(), 1u);
    EXPECT_EQ(window->resizes[0].frame, ScreenRect(470, 78, 500, 300));
    EXPECT_EQ(controller->placementScreenName(), QStringLiteral("main"));
}

// In these rows the pointer is over a Dock when it is below the visible frame: 880 is past 830 on
// the main screen, and 1050 is past 1020 on the second.
TEST_F(FloatingPanelControllerTest, TheDockIconAnchorFollowsThePointerOverADock) {
    anchorAtDockIcon();
    screens.setMainScreenName(QStringLiteral("main"));
    const struct {
        const char* name;
        QPoint pointer;  // Qt pixel
        QString screen;
        std::optional<QPointF> anchor;
        ScreenRect frame;
    } cases[] = {
        {"over the main screen's Dock",
         QPoint(100, 880),
         QStringLiteral("main"),
         QPointF(100, 19),
         {0, 78, 600, 340}},
        {"over the second screen's Dock",
         QPoint(3000, 1050),
         QStringLiteral("second"),
         QPointF(3000, -151),
         {2700, -112, 600, 340}},
        {"on the second screen, not over its Dock",
         QPoint(3000, 500),
         QStringLiteral("main"),
         std::nullopt,
         {420, 78, 600, 340}},
        {"on the main screen, not over its Dock",
         QPoint(100, 500),
         QStringLiteral("main"),
         std::nullopt,
         {420, 78, 600, 340}},
    };
    // The anchor's y is 900 - 1 - row: 880 gives 19 and 1050 gives -151. The frame's x is the
    // anchor less half the width, 3000 - 300 = 2700; for 100 that would be -200, so it is held at
    // the left edge, 0. The frame's y does not depend on the anchor.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screens.setQtScreens({mainScreen, secondScreen});
        screens.setQtPointer(c.pointer);
        controller->show();
        EXPECT_EQ(controller->placementScreenName(), c.screen);
        EXPECT_EQ(controller->placementAnchor(), c.anchor);
        EXPECT_EQ(window->frame(), c.frame);
        controller->hide();
        window->finishFade(window->fades.size() - 1);
    }

    // The anchor is kept for resizes; the screen is not chosen again.
    screens.setQtPointer(QPoint(3000, 1050));
    showFully();
    // The pointer moves to the other Dock after the show, but the resize still uses 3000: 3000 -
    // 400 / 2 = 2800.
    screens.setQtPointer(QPoint(100, 880));
    controller->setDesiredSize({400, 200});
    dispatch->runMainQueue();
    ASSERT_EQ(window->resizes.size(), 1u);
    EXPECT_EQ(window->resizes[0].frame, ScreenRect(2800, -112, 400, 200));
}

TEST_F(FloatingPanelControllerTest, TheNoticesShowAndClose) {
    notifications.post(showPanelNotification);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    notifications.post(closePanelNotification);
    EXPECT_TRUE(controller->isHiding());
    // The controller has to stop observing when destroyed, or the posts below would call into a
    // dead object. The window pointer is not read after this.
    controller.reset();
    // Nothing listens any more.
    notifications.post(showPanelNotification);
    notifications.post(panelDesiredSizeChangedNotification,
                       {{notificationKeys::size, QSizeF(640, 360)}});
}

TEST_F(FloatingPanelControllerTest, NewContentReplacesAndDeletesTheOld) {
    controller->window();
    // A QPointer turns null when its widget is deleted. No event loop runs before the check, so
    // setContent has to delete the old content at once.
    QPointer<QWidget> first = content;
    ASSERT_TRUE(first);
    auto second = std::make_unique<QWidget>();
    QWidget* replacement = second.get();
    controller->window().setContent(std::move(second));
    EXPECT_FALSE(first);
    EXPECT_EQ(controller->window().content(), replacement);
    EXPECT_EQ(windowsMade, 1);
}

// The key monitor sees every window's keys before their shortcuts do.
TEST_F(FloatingPanelControllerTest,
       TheKeyMonitorTakesEscapeOnlyFromThePanelAndCtrlDigitsEverywhere) {
    controller->window();
    std::vector<int> digits;
    notifications.addObserver(
        selectGroupShortcutNotification, [&](const platform::Notification& notification) {
            digits.push_back(notification.userInfo.value(notificationKeys::digit).toInt());
        });
    QWidget other;
    auto* field = new QLineEdit(&other);
    int escapes = 0, ctrlFives = 0;
    QShortcut escape(QKeySequence(Qt::Key_Escape), &other);
    // Application-wide shortcuts are not tied to the focused widget, so a count that stays put
    // means the key was taken before Qt's shortcut handling.
    escape.setContext(Qt::ApplicationShortcut);
    QObject::connect(&escape, &QShortcut::activated, [&] { ++escapes; });
    QShortcut ctrlFive(QKeySequence(Qt::CTRL | Qt::Key_5), &other);
    ctrlFive.setContext(Qt::ApplicationShortcut);
    QObject::connect(&ctrlFive, &QShortcut::activated, [&] { ++ctrlFives; });
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    // Hidden: Escape does its usual work; Ctrl+5 and keypad Ctrl+5 select, and no shortcut sees
    // them.
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::keyClick(field, Qt::Key_5, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_5, Qt::ControlModifier | Qt::KeypadModifier);
    QTest::keyClick(field, Qt::Key_0, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("a5"));
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(ctrlFives, 0);
    // One entry comes from the number row and one from the keypad. Ctrl+0 selects nothing, and a
    // bare 5 is left to the text field.
    EXPECT_EQ(digits, (std::vector{5, 5}));
    EXPECT_EQ(field->text(), QStringLiteral("a5"));

    // Shown, but another window of ours has the keyboard: Escape still goes there.
    showFully();
    // The keys still go to the same field; the fake's keyWindow says who has the keyboard, and
    // that decides what Escape does.
    window->keyWindow = PanelWindowKind::titled;
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(escapes, 2);
    EXPECT_FALSE(controller->isHiding());

    // The panel has the keyboard: Escape hides it, once, and reaches no shortcut.
    window->keyWindow = PanelWindowKind::panelOwn;
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(escapes, 2);
    EXPECT_TRUE(controller->isHiding());
    // One fade-in and one fade-out; a second hide would have started a third fade.
    EXPECT_EQ(window->fades.size(), 2u);
}

// A key window change only queues the check, so the panel does not hide within the change itself.
// With no key window it hides; an untitled window is ordered out and the panel raised again; a
// window of the panel's own leaves it up.
TEST_F(FloatingPanelControllerTest, TheResignCheckRunsOneTurnLaterOnTheKeyWindowsKind) {
    showFully();
    window->keyWindow = PanelWindowKind::none;
    window->tellKeyWindowChanged();
    EXPECT_FALSE(controller->isHiding());
    dispatch->runMainQueue();
    EXPECT_TRUE(controller->isHiding());
    window->finishFade(window->fades.size() - 1);

    // An untitled window of ours is ordered out and the panel keeps the keyboard.
    showFully();
    window->keyWindow = PanelWindowKind::other;
    window->tellKeyWindowChanged();
    dispatch->runMainQueue();
    EXPECT_EQ(window->orderedOutKeyWindows, 1);
    EXPECT_EQ(window->calls, std::vector{Call::orderFront});
    EXPECT_FALSE(controller->isHiding());

    // A modal alert, then the panel's own dialog: the panel stays.
    window->keyWindow = PanelWindowKind::titled;
    // modal is set for the first check and cleared for the second, so each reason to stay up is
    // tried by itself.
    window->modal = true;
    window->tellKeyWindowChanged();
    dispatch->runMainQueue();
    window->modal = false;
    window->keyWindow = PanelWindowKind::panelOwn;
    window->key = false;
    window->tellKeyWindowChanged();
    dispatch->runMainQueue();
    EXPECT_FALSE(controller->isHiding());

    // The dialog closes and the keyboard does not come back: checked again once the window
    // manager has had time to hand it back.
    window->keyWindow = PanelWindowKind::none;
    window->tellOwnWindowClosed();
    // Stops 0.01 seconds short of the settle time to show that the check has not run yet; the next
    // advance completes the wait.
    dispatch->advance(FloatingPanelController::ownWindowSettleSeconds - 0.01);
    EXPECT_FALSE(controller->isHiding());
    dispatch->advance(0.01);
    EXPECT_TRUE(controller->isHiding());
}

// When the delayed check comes, a window of the panel's own has the keyboard, so the panel is
// neither hidden nor raised again.
TEST_F(FloatingPanelControllerTest, AClosedDialogThatGaveTheKeyboardBackLeavesThePanelUp) {
    showFully();
    window->keyWindow = PanelWindowKind::panelOwn;
    window->tellOwnWindowClosed();
    dispatch->advance(1);
    EXPECT_FALSE(controller->isHiding());
    EXPECT_TRUE(window->calls.empty());
}

}  // namespace
}  // namespace pellora
