/*
 * Sends key strokes through xdotool and checks which notices the hot key manager posts and which
 * digits it reports as taken. A stroke reaches the manager, which posts to the context's
 * notification centre, where the fixture's recorder adds a line to the list the cases compare.
 * Each case first asks for the manager only once the desktop is as it should find it, with a key
 * already held by another client or the environment already changed. The waits keep the event loop
 * turning, so that strokes can arrive and late or surplus notices still land in the list.
 */
#include "shell/GlobalHotkeyManager.h"

#include "PostedNotices.h"
#include "platform/NotificationCenter.h"
#include "store/Notifications.h"
#include "support/QtPrinting.h"
#include "support/ScopedEnvironment.h"
#include "support/TestContext.h"
#include "support/Waiting.h"
#include "support/Xdotool.h"

#include <QProcess>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// How long a key that should do nothing is given to do something anyway.
constexpr int quietMs = 500;

class GlobalHotkeyDisplayTest : public test::ContextTest {
protected:
    // One press gives two entries in this order: for digit 3, the show-panel name alone, then the
    // select-group name followed by " 3".
    static QStringList noticesFor(int digit) {
        return {QString(showPanelNotification), QString(selectGroupShortcutNotification) +
                                                    QStringLiteral(" ") + QString::number(digit)};
    }

    // The recorder is declared before the reference into its entries, since members are
    // initialised in that order.
    test::PostedNotices notices{services.get<platform::NotificationCenter>()};
    QStringList& posted = notices.entries;
};

TEST_F(GlobalHotkeyDisplayTest, AltShiftThreeShowsThePanelThenSelectsTheDigit) {
    GlobalHotkeyManager& manager = GlobalHotkeyManager::shared();
    EXPECT_TRUE(manager.conflictedDigits().isEmpty());
    ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+3")}));
    ASSERT_TRUE(test::waitUntil([&] { return posted.size() >= 2; }));
    // Two entries end the wait above; the extra time lets a surplus notice arrive and break the
    // exact comparison.
    QTest::qWait(quietMs);
    EXPECT_EQ(posted, noticesFor(3));
}

TEST_F(GlobalHotkeyDisplayTest, LockKeysDoNotSwallowTheKey) {
    GlobalHotkeyManager::shared();
    // Neither lock is pressed a second time, so the Caps_Lock round runs with Num_Lock still
    // toggled as well.
    for (const char* lock : {"Num_Lock", "Caps_Lock"}) {
        SCOPED_TRACE(lock);
        posted.clear();
        ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QString::fromLatin1(lock)}));
        ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+7")}));
        ASSERT_TRUE(test::waitUntil([&] { return posted.size() >= 2; }));
        EXPECT_EQ(posted, noticesFor(7));
    }
}

TEST_F(GlobalHotkeyDisplayTest, AHeldKeyPostsOnce) {
    GlobalHotkeyManager::shared();
    ASSERT_TRUE(test::xdotool({QStringLiteral("keydown"), QStringLiteral("alt+shift+2")}));
    // Past the server's repeat delay, so that repeats would have come.
    QTest::qWait(1500);
    ASSERT_TRUE(test::xdotool({QStringLiteral("keyup"), QStringLiteral("alt+shift+2")}));
    QTest::qWait(quietMs);
    // A single repeat that got through would add a second pair, making four entries instead of
    // two.
    EXPECT_EQ(posted, noticesFor(2));
}

// Keypad digits, other modifiers and other keys with Alt+Shift are not ours.
TEST_F(GlobalHotkeyDisplayTest, OtherKeysDoNothing) {
    // Asking for the manager creates it; without one listening, the empty list below would prove
    // nothing.
    GlobalHotkeyManager::shared();
    // KP_3 comes before and after Num_Lock, so the keypad key is tried in both lock states.
    for (const char* keys : {"alt+shift+KP_3", "Num_Lock", "alt+shift+KP_3", "ctrl+alt+shift+3",
                             "alt+3", "shift+3", "alt+shift+0", "alt+shift+a"}) {
        ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QString::fromLatin1(keys)})) << keys;
    }
    QTest::qWait(quietMs);
    EXPECT_TRUE(posted.isEmpty()) << posted.join(QStringLiteral(", ")).toStdString();
}

TEST_F(GlobalHotkeyDisplayTest, ADigitHeldByAnotherClientIsTheOnlyConflict) {
    QProcess grabber;
    grabber.start(QStringLiteral(PELLORA_TEST_PROGRAMS_DIR "/key-grabber"), {QStringLiteral("5")});
    // Also ends when the helper exits early, so that the check of its "ready" line fails at once
    // instead of after the full wait.
    ASSERT_TRUE(test::waitUntil(
        [&] { return grabber.canReadLine() || grabber.state() == QProcess::NotRunning; }));
    ASSERT_EQ(grabber.readLine().trimmed(), QByteArray("ready"));

    // The manager is asked for only after the helper says it is ready, so that its attempt at 5
    // finds the key held.
    GlobalHotkeyManager& manager = GlobalHotkeyManager::shared();
    EXPECT_EQ(manager.conflictedDigits(), QSet<int>{5});
    ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+4")}));
    ASSERT_TRUE(test::waitUntil([&] { return posted.size() >= 2; }));
    QTest::qWait(quietMs);
    EXPECT_EQ(posted, noticesFor(4));

    grabber.closeWriteChannel();
    EXPECT_TRUE(grabber.waitForFinished(10000));
}

// Where no grab can be had, or none would reach every application, all nine count as taken.
TEST_F(GlobalHotkeyDisplayTest, WithoutAnXServerOrUnderWaylandEveryDigitIsTaken) {
    struct Case {
        const char* name;
        const char* variable;
        std::optional<QString> value;
    };
    // The two Wayland rows leave DISPLAY as it is: every digit must count as taken even with an X
    // server named there.
    const Case cases[] = {
        {"no display", "DISPLAY", std::nullopt},
        {"display gone", "DISPLAY", QStringLiteral(":97531")},
        {"wayland", "WAYLAND_DISPLAY", QStringLiteral("wayland-0")},
        {"wayland session", "XDG_SESSION_TYPE", QStringLiteral("wayland")},
    };
    const QSet<int> all{1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedEnvironment environment;
        environment.set(c.variable, c.value);
        // Built after the variable is set, so that its manager starts under the changed
        // environment, and destroyed before the environment object, which is declared earlier.
        ScopedServiceContext inner;
        EXPECT_EQ(inner.get<GlobalHotkeyManager>().conflictedDigits(), all);
    }
}

}  // namespace
}  // namespace pellora
