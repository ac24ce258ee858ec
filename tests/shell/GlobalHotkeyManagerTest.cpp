/*
 * Checks the hot key manager's logic without a display, over a fake hot key centre and a fake
 * dispatch queue. The manager registers its nine digits while it is being constructed, so a case
 * must tell the fake centre which digits to refuse before the manager exists. A simulated press
 * only queues work; the notices reach the recorder's list when the case runs the queue by hand,
 * which lets it look at the state before and after.
 */
#include "shell/GlobalHotkeyManager.h"

#include "PostedNotices.h"
#include "fakes/FakeDispatch.h"
#include "fakes/FakeHotKeyCenter.h"
#include "platform/NotificationCenter.h"
#include "store/Notifications.h"
#include "support/QtPrinting.h"
#include "support/TestContext.h"

#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <X11/keysym.h>

namespace pellora {
namespace {

using test::FakeDispatch;
using test::FakeHotKeyCenter;

class GlobalHotkeyManagerTest : public test::ContextTest {
protected:
    // The fakes are installed before a case can ask for the shared manager, which takes its
    // services from this context. The context owns them; the fixture keeps typed references for
    // steering them.
    GlobalHotkeyManagerTest()
        : hotKeys(static_cast<FakeHotKeyCenter&>(
              services.install<platform::HotKeyCenter>(std::make_unique<FakeHotKeyCenter>()))),
          dispatch(static_cast<FakeDispatch&>(
              services.install<platform::Dispatch>(std::make_unique<FakeDispatch>()))) {}

    FakeHotKeyCenter& hotKeys;
    FakeDispatch& dispatch;
    test::PostedNotices notices{services.get<platform::NotificationCenter>()};
    QStringList& posted = notices.entries;
};

TEST_F(GlobalHotkeyManagerTest, RegistersAltShiftOneToNineInOrder) {
    GlobalHotkeyManager::shared();
    const unsigned altShift = platform::HotKeyCenter::Alt | platform::HotKeyCenter::Shift;
    std::vector<FakeHotKeyCenter::Registration> expected;
    for (int digit = 1; digit <= 9; ++digit) {
        // Digit keysyms are consecutive, so digit 3 gives XK_0 + 3, which is XK_3. The digit
        // itself serves as the registration's id, which is what the other cases pass to press and
        // refuse.
        expected.push_back({digit, static_cast<std::uint32_t>(XK_0 + digit), altShift, true});
    }
    EXPECT_EQ(hotKeys.registrations(), expected);
    EXPECT_TRUE(GlobalHotkeyManager::shared().conflictedDigits().isEmpty());
}

TEST_F(GlobalHotkeyManagerTest, ConflictsArePublishedOnceAfterAllNineAttempts) {
    struct Case {
        const char* name;
        QSet<int> taken;
    };
    const Case cases[] = {{"all free", {}}, {"five taken", {5}}, {"several", {1, 5, 9}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A context for each row, so that refusals and registrations do not carry over to the
        // next.
        ScopedServiceContext inner;
        auto& fake = static_cast<FakeHotKeyCenter&>(
            inner.install<platform::HotKeyCenter>(std::make_unique<FakeHotKeyCenter>()));
        inner.install<platform::Dispatch>(std::make_unique<FakeDispatch>());
        for (int digit : c.taken) {
            fake.refuse(digit);
        }
        auto manager = std::make_unique<GlobalHotkeyManager>(
            fake, inner.get<platform::Dispatch>(), inner.get<platform::NotificationCenter>());
        // Attached once construction is over, so it counts only changes signalled after that, and
        // none are expected.
        QSignalSpy spy(manager.get(), &GlobalHotkeyManager::conflictedDigitsChanged);
        EXPECT_EQ(manager->conflictedDigits(), c.taken);
        // A refused attempt is recorded too: with 1, 5 and 9 taken there are still nine.
        EXPECT_EQ(fake.registrations().size(), 9u);
        // Presses and later turns never publish again.
        fake.press(2, 1);
        // Digit 2 is free in all three rows, so the press is accepted and its queued work runs
        // here.
        static_cast<FakeDispatch&>(inner.get<platform::Dispatch>()).runUntilIdle();
        EXPECT_EQ(spy.count(), 0);
    }
}

TEST_F(GlobalHotkeyManagerTest, APressPostsBothNoticesOnALaterTurnInOrder) {
    GlobalHotkeyManager::shared();
    ASSERT_TRUE(hotKeys.press(3, 1234));
    EXPECT_TRUE(posted.isEmpty()) << "posted inside the press handler";
    // One queued task posts both notices, so no other task can run between them.
    EXPECT_EQ(dispatch.runMainQueue(), 1);
    EXPECT_EQ(posted, (QStringList{QString(showPanelNotification),
                                   QString(selectGroupShortcutNotification) + " 3"}));
    EXPECT_EQ(hotKeys.lastPressTime(), 1234u);
}

TEST_F(GlobalHotkeyManagerTest, ATakenDigitDoesNotStopTheOthers) {
    hotKeys.refuse(5);
    GlobalHotkeyManager& manager = GlobalHotkeyManager::shared();
    EXPECT_EQ(manager.conflictedDigits(), QSet<int>{5});
    // The fake reports a refused digit's press as not delivered, and the list below holds nothing
    // for 5.
    EXPECT_FALSE(hotKeys.press(5, 1));
    hotKeys.press(4, 2);
    hotKeys.press(6, 3);
    // Both presses are waiting by now; the pairs come out whole and in press order, 4 before 6.
    dispatch.runMainQueue();
    EXPECT_EQ(posted, (QStringList{QString(showPanelNotification),
                                   QString(selectGroupShortcutNotification) + " 4",
                                   QString(showPanelNotification),
                                   QString(selectGroupShortcutNotification) + " 6"}));
}

}  // namespace
}  // namespace pellora
