/*
 * Drives the real panel window and its controller on an X server with a window manager, and checks
 * what other programs can see: focus, window properties, geometry. Keys come from xdotool and
 * properties from xprop, so a press takes the full way through the server instead of being handed
 * to a widget. SetUp starts a dock and waits for its reserved strip, then each test shows the
 * panel through the controller and polls until the expected state is reached. Where nothing is
 * expected to happen, a test waits a fixed time and looks again.
 */
#include "panel/FloatingPanelController.h"
#include "panel/PelloraPanel.h"
#include "panel/QtPanelWindow.h"
#include "platform/Dispatch.h"
#include "platform/HotKeyCenter.h"
#include "platform/NotificationCenter.h"
#include "platform/OwnWindowHints.h"
#include "platform/Screens.h"
#include "store/Notifications.h"
#include "store/PopupSettings.h"
#include "support/QtPrinting.h"
#include "support/ScreenPrinting.h"
#include "support/TestContext.h"
#include "support/Waiting.h"
#include "support/Xdotool.h"

#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QWindow>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace pellora {
namespace {

// The test session's Xvfb screen is 1280 x 800; the dock reserves 48 pixels at its bottom.
constexpr int dockThickness = 48;

// Standard output of a program run to its end. A program that fails to start gives an empty
// string; after 10 seconds the wait gives up and returns what has been written, and QProcess's
// destructor ends the program.
QString output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// A compositing manager as far as clients can tell: the owner of the screen's _NET_WM_CM_S0
// selection, on a connection of its own.
class CompositorStandIn {
public:
    CompositorStandIn() : connection_(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        // Never mapped: an input-only window of 1 x 1 is enough, as a selection just needs a
        // window to own it.
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char* name = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
        selection_ = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        xcb_set_selection_owner(connection_, window_, selection_, XCB_CURRENT_TIME);
        // A round trip: the reply comes after the server has handled the requests before it, so
        // the selection is owned when the constructor returns. Without it the request could still
        // sit in the connection's buffer.
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    // Closing the connection makes the server destroy the window and so give up the selection.
    ~CompositorStandIn() { xcb_disconnect(connection_); }
    CompositorStandIn(const CompositorStandIn&) = delete;
    CompositorStandIn& operator=(const CompositorStandIn&) = delete;

private:
    xcb_connection_t* connection_;
    xcb_window_t window_ = XCB_NONE;
    xcb_atom_t selection_ = XCB_NONE;
};

class PanelWindowDisplayTest : public test::ContextTest {
protected:
    PanelWindowDisplayTest()
        : controller(
              [this] {
                  auto made = std::make_unique<QtPanelWindow>(platform::Screens::shared(),
                                                              platform::OwnWindowHints::shared());
                  // The controller receives the ownership; the fixture keeps a plain pointer to
                  // look at the window directly.
                  window = made.get();
                  return made;
              },
              [] {
                  auto content = std::make_unique<QLabel>(QStringLiteral("stand-in content"));
                  content->setAlignment(Qt::AlignCenter);
                  content->setAutoFillBackground(true);
                  QPalette palette = content->palette();
                  palette.setColor(QPalette::Window, QColor(0x2f, 0x6f, 0xb3));
                  palette.setColor(QPalette::WindowText, Qt::white);
                  content->setPalette(palette);
                  return content;
              },
              platform::Screens::shared(), platform::NotificationCenter::shared(),
              platform::Dispatch::shared(), PopupSettings::shared()) {}

    // Runs before the members go, so the controller is still there while the helpers end. A
    // process gets end of input and a terminate request, then a kill if 5 seconds pass.
    ~PanelWindowDisplayTest() override {
        for (QProcess* process : {&dock, &xterm}) {
            if (process->state() != QProcess::NotRunning) {
                process->closeWriteChannel();
                process->terminate();
                if (!process->waitForFinished(5000)) {
                    process->kill();
                    process->waitForFinished();
                }
            }
        }
    }

    // A failed ASSERT here skips the test body, while the destructor still stops what was started.
    void SetUp() override {
        dock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        dock.start(QStringLiteral(PELLORA_TEST_PROGRAMS_DIR "/dock-window"),
                   {QStringLiteral("bottom"), QString::number(dockThickness)});
        ASSERT_TRUE(test::waitUntil([&] { return dock.canReadLine(); }));
        ASSERT_EQ(dock.readLine().trimmed(), "ready");
        // In y-up points: the dock's 48 pixels lie below y = 48, which leaves a height of 800 - 48
        // = 752. The panel is placed from this frame, so showing it earlier would put it too low.
        const platform::ScreenRect visible{0, dockThickness, 1280, 800 - dockThickness};
        ASSERT_TRUE(test::waitUntil([&] {
            const auto all = platform::Screens::shared().screens();
            return !all.empty() && all.front().visibleFrame == visible;
        }));
    }

    QWindow* panelWindow() { return window->panel().windowHandle(); }
    bool panelHasKeyboard() { return QGuiApplication::focusWindow() == panelWindow(); }

    bool showAndWaitForKeyboard() {
        controller.show();
        // Both are asked for: until the panel has a native window its handle is null, and a null
        // focus window would compare equal to it.
        return test::waitUntil([&] { return window->isVisible() && panelHasKeyboard(); });
    }

    bool waitUntilHidden() {
        return test::waitUntil([&] { return !window->isVisible() && !controller.isHiding(); });
    }

    // An xterm with the keyboard; its window id.
    QString startXterm() {
        xterm.start(QStringLiteral("xterm"),
                    {QStringLiteral("-name"), QStringLiteral("panel-test-xterm"),
                     QStringLiteral("-geometry"), QStringLiteral("60x10+20+20")});
        QString id;
        test::waitUntil(
            [&] {
                // --classname matches the name given with -name above. The search can print
                // several ids, one to a line; the first is taken. If none appears in 20 seconds
                // the id stays empty, which the callers assert against.
                id = output(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--classname"),
                             QStringLiteral("panel-test-xterm")})
                         .trimmed()
                         .section(QLatin1Char('\n'), 0, 0);
                return !id.isEmpty();
            },
            20000);
        return id;
    }

    QString windowProperties() {
        return output(QStringLiteral("xprop"),
                      {QStringLiteral("-id"), QString::number(panelWindow()->winId()),
                       QStringLiteral("_NET_WM_STATE"), QStringLiteral("_NET_WM_DESKTOP")});
    }

    // The states the window manager keeps: openbox has no sticky state of its own, it shows
    // a window on every desktop by its desktop number alone.
    void expectStates() {
        const QString supported = output(
            QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTED")});
        // Kept outside the lambda so that a failure prints the last reading.
        QString properties;
        const bool all = test::waitUntil(
            [&] {
                properties = windowProperties();
                for (const char* state : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                                          "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE"}) {
                    // A state the window manager does not list in _NET_SUPPORTED is not required
                    // of it.
                    if (supported.contains(QLatin1String(state)) &&
                        !properties.contains(QLatin1String(state))) {
                        return false;
                    }
                }
                // 4294967295 is 0xFFFFFFFF, the desktop number that stands for all desktops.
                return properties.contains(
                    QStringLiteral("_NET_WM_DESKTOP(CARDINAL) = 4294967295"));
            },
            5000);
        EXPECT_TRUE(all) << properties.toStdString();
    }

    QProcess dock;
    QProcess xterm;
    // Before controller, as members are initialised in this order: the nullptr has to be set
    // before the controller's factory can store a window here.
    QtPanelWindow* window = nullptr;
    FloatingPanelController controller;
};

TEST_F(PanelWindowDisplayTest, OpensAboveTheDockWithTheKeyboardAndEscapeHidesIt) {
    ASSERT_TRUE(showAndWaitForKeyboard());
    // Centred on the frame, 8 points above the dock: (340, 56) in y-up points.
    const QRect expected(340, 800 - 56 - 340, 600, 340);
    // Qt counts y downwards from the top, so the panel's top edge is at 800 - 56 - 340 = 404. x is
    // (1280 - 600) / 2 = 340.
    EXPECT_TRUE(test::waitUntil([&] { return window->panel().geometry() == expected; }, 10000))
        << testing::PrintToString(window->panel().geometry());
    EXPECT_TRUE(test::waitUntil([&] { return window->panel().windowOpacity() == 1; }));
    expectStates();
    QDir().mkpath(QStringLiteral(PELLORA_SCREENSHOTS_DIR));
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QStringLiteral(PELLORA_SCREENSHOTS_DIR "/panel-window.png"));

    std::vector<int> digits;
    // The callback writes to the local digits, so the token is needed to take it off before that
    // list goes.
    const auto token = platform::NotificationCenter::shared().addObserver(
        selectGroupShortcutNotification, [&](const platform::Notification& notification) {
            digits.push_back(notification.userInfo.value(notificationKeys::digit).toInt());
        });
    ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+2")}));
    EXPECT_TRUE(test::waitUntil([&] { return !digits.empty(); }, 10000));
    // Exactly one notice: a press delivered twice would give {2, 2}.
    EXPECT_EQ(digits, std::vector{2});
    platform::NotificationCenter::shared().removeObserver(token);

    ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(waitUntilHidden());
    EXPECT_EQ(window->panel().windowOpacity(), 1);

    // The states the window manager dropped on the unmap are there again on the next show.
    ASSERT_TRUE(showAndWaitForKeyboard());
    expectStates();
}

TEST_F(PanelWindowDisplayTest, AnotherProgramTakingTheKeyboardHidesIt) {
    // Started before the panel is shown, so that the activation below, not xterm's own start, is
    // what moves the keyboard.
    const QString xtermId = startXterm();
    ASSERT_FALSE(xtermId.isEmpty());
    ASSERT_TRUE(showAndWaitForKeyboard());
    ASSERT_TRUE(
        test::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), xtermId}));
    EXPECT_TRUE(waitUntilHidden());
}

// While another program's hot key is held down that program has every key, but the focus stays
// with the panel, and so does the panel.
TEST_F(PanelWindowDisplayTest, AnotherProgramsHotKeyHeldDownLeavesThePanelUp) {
    QProcess grabber;
    grabber.start(QStringLiteral(PELLORA_TEST_PROGRAMS_DIR "/key-grabber"), {QStringLiteral("7")});
    // The grab must be in place before the keys go down, or the press would go to the panel
    // instead.
    ASSERT_TRUE(test::waitUntil([&] { return grabber.canReadLine(); }));
    ASSERT_EQ(grabber.readLine().trimmed(), "ready");
    ASSERT_TRUE(showAndWaitForKeyboard());

    ASSERT_TRUE(test::xdotool({QStringLiteral("keydown"), QStringLiteral("alt+shift+7")}));
    // Longer than the platform waits for the focus to come back before it reports none.
    QTest::qWait(1000);
    // isHiding is checked as well, since a panel that has begun to fade still counts as visible.
    EXPECT_TRUE(window->isVisible() && !controller.isHiding());
    ASSERT_TRUE(test::xdotool({QStringLiteral("keyup"), QStringLiteral("alt+shift+7")}));
    EXPECT_TRUE(test::waitUntil([&] { return panelHasKeyboard(); }));
    QTest::qWait(500);
    EXPECT_TRUE(window->isVisible() && !controller.isHiding());

    grabber.closeWriteChannel();
    if (!grabber.waitForFinished(5000)) {
        grabber.kill();
        grabber.waitForFinished();
    }
}

// Shown by a hot key while another program has the keyboard, the panel gets it: the request
// carries the key's time, newer than anything that program saw.
TEST_F(PanelWindowDisplayTest, AHotKeyShowsThePanelWithTheKeyboard) {
    const QString xtermId = startXterm();
    ASSERT_FALSE(xtermId.isEmpty());
    ASSERT_TRUE(
        test::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), xtermId}));
    // Gives xterm a key press of its own, for the hot key's time to be newer than.
    ASSERT_TRUE(test::xdotool({QStringLiteral("type"), QStringLiteral("x")}));
    platform::HotKeyCenter& hotKeys = platform::HotKeyCenter::shared();
    ASSERT_TRUE(hotKeys.registerHotKey(
        1, XK_1, platform::HotKeyCenter::Alt | platform::HotKeyCenter::Shift));
    // The controller is the context, so the connection ends with it although the centre is shared.
    QObject::connect(&hotKeys, &platform::HotKeyCenter::pressed, &controller,
                     [this] { controller.show(); });

    ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+1")}));
    EXPECT_TRUE(test::waitUntil([&] { return window->isVisible() && panelHasKeyboard(); }, 10000));
    const QString active = output(QStringLiteral("xprop"),
                                  {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    // winId() is written as xprop prints it, in lower-case hexadecimal: 4194310 becomes 0x400006.
    EXPECT_TRUE(active.contains(QStringLiteral("0x%1").arg(panelWindow()->winId(), 0, 16)))
        << active.toStdString();
    // 0 is X's CurrentTime, which says nothing about when the key went down.
    EXPECT_NE(hotKeys.lastPressTime(), 0u);
}

// A dialog of the panel (the delete alert, Choose Apps) takes the keyboard without hiding the
// panel, and Escape there closes the dialog, not the panel.
TEST_F(PanelWindowDisplayTest, ThePanelsOwnDialogLeavesItUpAndGetsEscape) {
    ASSERT_TRUE(showAndWaitForKeyboard());
    // The panel as parent is what makes this dialog count as its own; QtPanelWindowTest expects
    // titled for one without a parent.
    QDialog dialog(&window->panel());
    dialog.setWindowTitle(QStringLiteral("Choose Apps"));
    dialog.resize(300, 200);
    dialog.show();
    ASSERT_TRUE(test::waitUntil(
        [&] { return QGuiApplication::focusWindow() == dialog.windowHandle(); }, 10000));
    QTest::qWait(300);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(controller.isHiding());

    ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(test::waitUntil([&] { return !dialog.isVisible(); }, 10000));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Checked again once the dialog went: the keyboard came back, the panel stays.
    QTest::qWait(static_cast<int>(FloatingPanelController::ownWindowSettleSeconds * 1000) + 300);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(controller.isHiding());
    EXPECT_TRUE(panelHasKeyboard());
}

// With a compositing manager the panel keeps its translucent corners; without one it is cut to
// its rounded shape. Read at each show.
TEST_F(PanelWindowDisplayTest, TheCompositorIsReadAtEachShow) {
    ASSERT_TRUE(showAndWaitForKeyboard());
    EXPECT_FALSE(window->panel().isCompositing());
    EXPECT_FALSE(window->panel().mask().isEmpty());
    controller.hide();
    ASSERT_TRUE(waitUntilHidden());
    {
        CompositorStandIn compositor;
        EXPECT_TRUE(platform::OwnWindowHints::shared().compositorActive());
        ASSERT_TRUE(showAndWaitForKeyboard());
        EXPECT_TRUE(window->panel().isCompositing());
        EXPECT_TRUE(window->panel().mask().isEmpty());
        controller.hide();
        ASSERT_TRUE(waitUntilHidden());
    }
    // The server handles the closed connection in its own time, hence the wait.
    EXPECT_TRUE(
        test::waitUntil([] { return !platform::OwnWindowHints::shared().compositorActive(); }));
}

}  // namespace
}  // namespace pellora
