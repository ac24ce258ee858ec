/*
 * Tests two functions that depend on whether windows can be controlled: one tells the user once
 * that they cannot be, the other restores a process's minimised windows. For the first, each
 * simulated launch gets fresh services over the same stored defaults, so the flag is what one
 * launch passes to the next. For the second, a fake window list records the calls made and can
 * refuse chosen windows.
 */
#include "shell/AccessibilityFunctions.h"

#include "fakes/FakeDispatch.h"
#include "fakes/FakeWindowControl.h"
#include "platform/UserDefaults.h"
#include "shell/AccessibilityNotice.h"
#include "support/QtPrinting.h"
#include "support/TestContext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pellora {
namespace {

using platform::UserDefaults;
using platform::WindowControl;
using test::FakeWindowControl;
using ::testing::ElementsAre;

// Counts what it was asked to show, and what the flag said at that moment.
class CountingNotice : public AccessibilityNotice {
public:
    // The counter and the list belong to the fixture and are held by reference, so they go on
    // counting after a launch, and the notice it owned, are gone.
    explicit CountingNotice(int& shown, std::vector<bool>& flagWhenShown)
        : shown_(shown), flagWhenShown_(flagWhenShown) {}
    void show() override {
        ++shown_;
        // The flag is read inside show(), the one moment that tells whether it was stored before
        // the notice appeared or after.
        flagWhenShown_.push_back(UserDefaults::standard().boolean(didPromptAccessibilityKey));
    }

private:
    int& shown_;
    std::vector<bool>& flagWhenShown_;
};

class AccessibilityTest : public test::ContextTest {
protected:
    // One launch of the program: its own services over the same home.
    struct Launch {
        Launch(int& shown, std::vector<bool>& flags, bool windowControl) {
            context.install<platform::Dispatch>(std::make_unique<test::FakeDispatch>());
            auto fake = std::make_unique<FakeWindowControl>();
            // Availability is set while the fake is still in hand, because the next line moves it
            // into the context.
            fake->isAvailable = windowControl;
            context.install<WindowControl>(std::move(fake));
            context.install<AccessibilityNotice>(std::make_unique<CountingNotice>(shown, flags));
        }
        // The services last as long as the Launch does. Each test puts its launches in separate
        // blocks, so the first is torn down before the second begins.
        ScopedServiceContext context;
    };

    int shown = 0;
    std::vector<bool> flagWhenShown;
};

TEST_F(AccessibilityTest, TheNoticeIsShownOnceEverAndTheFlagIsStoredFirst) {
    {
        Launch launch(shown, flagWhenShown, false);
        EXPECT_FALSE(UserDefaults::standard().boolean(didPromptAccessibilityKey));
        promptForAccessibilityOnce();
        promptForAccessibilityOnce();
        EXPECT_EQ(shown, 1);
        // Two calls gave one notice, and the single true means the flag was already stored when it
        // was shown. A program that stopped while the notice was up would therefore not show it
        // again.
        EXPECT_THAT(flagWhenShown, ElementsAre(true));
    }
    {
        // The next launch reads the flag back from the stored defaults.
        Launch launch(shown, flagWhenShown, false);
        EXPECT_TRUE(UserDefaults::standard().boolean(didPromptAccessibilityKey));
        promptForAccessibilityOnce();
        EXPECT_EQ(shown, 1);
    }
}

TEST_F(AccessibilityTest, WithWindowControlThereIsNothingToTellButTheFlagStillCounts) {
    {
        Launch launch(shown, flagWhenShown, true);
        promptForAccessibilityOnce();
        EXPECT_EQ(shown, 0);
        // The flag is stored even though nothing was shown. The second launch, now without window
        // control, stays silent for that reason.
        EXPECT_TRUE(UserDefaults::standard().boolean(didPromptAccessibilityKey));
    }
    {
        Launch launch(shown, flagWhenShown, false);
        promptForAccessibilityOnce();
        EXPECT_EQ(shown, 0);
    }
}

class UnminimizeTest : public test::ContextTest {
protected:
    // The context owns the fake and the fixture keeps the reference that install returns; fake()
    // casts it back to reach the test controls.
    UnminimizeTest()
        : windows(services.install<WindowControl>(std::make_unique<FakeWindowControl>())) {}
    WindowControl& windows;
    FakeWindowControl& fake() { return static_cast<FakeWindowControl&>(windows); }
};

TEST_F(UnminimizeTest, RestoresOnlyTheMinimisedWindowsOfTheProcessPastOneThatRefuses) {
    // The first number identifies the window, the second its process, and the last value says
    // whether it is minimised. Window 2 is already open and window 3 belongs to process 200, so
    // neither may be touched.
    fake().addWindow({1, 100, {}, {}, true});
    fake().addWindow({2, 100, {}, {}, false});
    fake().addWindow({3, 200, {}, {}, true});
    fake().addWindow({4, 100, {}, {}, true});
    fake().addWindow({5, 100, {}, {}, true});
    // Window 4 refuses and stands before window 5, which shows that a failure does not end the
    // walk: the call for 4 is recorded, 4 stays minimised and 5 is still restored.
    fake().failing = {4};

    unminimizeAllWindows(100);

    EXPECT_THAT(fake().calls(), ElementsAre("unminimize 1", "unminimize 4", "unminimize 5"));
    EXPECT_FALSE(fake().find(1)->minimized);
    EXPECT_TRUE(fake().find(3)->minimized);
    EXPECT_TRUE(fake().find(4)->minimized);
    EXPECT_FALSE(fake().find(5)->minimized);
}

TEST_F(UnminimizeTest, DoesNothingWithoutWindowControlOrForNoProcess) {
    fake().addWindow({1, 100, {}, {}, true});
    // This minimised window has process 0, so a function that merely compared process numbers
    // would restore it. An empty call list shows that 0 is turned away before any matching.
    fake().addWindow({2, 0, {}, {}, true});
    unminimizeAllWindows(0);
    // Control is switched off after the first call, so each of the two conditions is tested alone:
    // process 0 with control, then process 100 without it.
    fake().isAvailable = false;
    unminimizeAllWindows(100);
    EXPECT_TRUE(fake().calls().isEmpty());
    EXPECT_TRUE(fake().find(1)->minimized);
}

}  // namespace
}  // namespace pellora
