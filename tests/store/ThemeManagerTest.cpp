/*
 * Checks how the theme manager combines the stored panel theme with the system's color scheme, and
 * when it reads them again. Changes in the defaults, system switches and the end of launching all
 * reach the manager through the main queue, which the fake dispatcher runs only when a test asks.
 * A test therefore makes its change, runs the queue and then looks at the manager.
 */
#include "store/ThemeManager.h"

#include "fakes/FakeDispatch.h"
#include "fakes/FakeSystemAppearance.h"
#include "fakes/MemoryDefaultsStorage.h"
#include "platform/ApplicationLifecycle.h"
#include "platform/UserDefaults.h"
#include "store/SharedDefaults.h"
#include "support/TestContext.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using platform::PropertyList;

class ThemeManagerTest : public test::ContextTest {
protected:
    // The defaults center takes a reference to the dispatcher, so the dispatcher is installed
    // before it. The raw pointers are kept because the tests steer the fakes after the services
    // have taken ownership.
    ThemeManagerTest() {
        auto fakeDispatch = std::make_unique<test::FakeDispatch>();
        dispatch = fakeDispatch.get();
        services.install<platform::Dispatch>(std::move(fakeDispatch));
        services.install<platform::UserDefaultsCenter>(
            std::make_unique<platform::UserDefaultsCenter>(
                std::make_unique<test::MemoryDefaultsStorage>(), *dispatch,
                QStringLiteral("com.pellora.Pellora")));
        auto fakeAppearance = std::make_unique<test::FakeSystemAppearance>();
        appearance = fakeAppearance.get();
        services.install<platform::SystemAppearance>(std::move(fakeAppearance));
    }

    platform::UserDefaults& suite() { return sharedDefaults(); }
    ThemeManager& theme() { return services.get<ThemeManager>(); }

    test::FakeDispatch* dispatch = nullptr;
    test::FakeSystemAppearance* appearance = nullptr;
};

TEST_F(ThemeManagerTest, PreferenceAndSystemAppearanceGiveTheScheme) {
    const struct {
        // No value means the key is absent, which follows the system just as "system" does. Only
        // the exact "light" and "dark" fix the scheme: "Dark" under a light system gives light,
        // and a number follows the system too.
        std::optional<PropertyList> panelTheme;
        ColorScheme system;
        ColorScheme expected;
    } cases[] = {
        {std::nullopt, ColorScheme::dark, ColorScheme::dark},
        {std::nullopt, ColorScheme::light, ColorScheme::light},
        {PropertyList("system"), ColorScheme::dark, ColorScheme::dark},
        {PropertyList("light"), ColorScheme::dark, ColorScheme::light},
        {PropertyList("dark"), ColorScheme::light, ColorScheme::dark},
        {PropertyList("Dark"), ColorScheme::light, ColorScheme::light},
        {PropertyList("Dark"), ColorScheme::dark, ColorScheme::dark},
        {PropertyList("LIGHT"), ColorScheme::dark, ColorScheme::dark},
        {PropertyList(""), ColorScheme::dark, ColorScheme::dark},
        {PropertyList(1), ColorScheme::dark, ColorScheme::dark},
    };
    // The same manager lives through all cases, so each expected scheme has to arrive by
    // notification and not by a fresh construction.
    ThemeManager& manager = theme();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.panelTheme
                             ? c.panelTheme->toString().value_or("<not text>").toStdString()
                             : "<absent>")
                     << ", system " << int(c.system));
        if (c.panelTheme) {
            suite().set(keys::panelTheme, *c.panelTheme);
        } else {
            // Clears what an earlier case may have stored, so that cases without a preference can
            // stand anywhere in the table.
            suite().removeObject(keys::panelTheme);
        }
        appearance->setColorScheme(c.system);
        dispatch->runMainQueue();
        EXPECT_EQ(manager.effectiveScheme(), c.expected);
    }
}

TEST_F(ThemeManagerTest, ASystemSwitchReloads) {
    // Set before the manager exists, so the first scheme is read during construction, without a
    // queue run.
    appearance->setColorScheme(ColorScheme::dark);
    ThemeManager& manager = theme();
    EXPECT_EQ(manager.effectiveScheme(), ColorScheme::dark);
    QSignalSpy changes(&manager, &ThemeManager::changed);

    appearance->setColorScheme(ColorScheme::light);
    EXPECT_EQ(manager.effectiveScheme(), ColorScheme::dark);  // delivered on the main loop
    dispatch->runMainQueue();
    EXPECT_EQ(manager.effectiveScheme(), ColorScheme::light);
    EXPECT_EQ(changes.count(), 1);

    // A fixed preference ignores the switch, yet the reload runs and publishes again.
    suite().set(keys::panelTheme, PropertyList("light"));
    // The scheme was light before this write and still is, yet the count rises to 2: changed
    // follows each reload here, unlike the signal of PopupSettings, which needs a real difference.
    dispatch->runMainQueue();
    EXPECT_EQ(changes.count(), 2);
    appearance->setColorScheme(ColorScheme::dark);
    dispatch->runMainQueue();
    EXPECT_EQ(manager.effectiveScheme(), ColorScheme::light);
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(ThemeManagerTest, GlassyStyleFollowsTheRegistrationAtLaunch) {
    ThemeManager& manager = theme();
    EXPECT_FALSE(manager.glassyStyle());

    // What the application delegate does while launching.
    suite().registerDefaults({{keys::glassyStyle, PropertyList(true)}});
    // The registration has not reached the manager at this point; the notification below and a
    // queue run bring it in.
    EXPECT_FALSE(manager.glassyStyle());
    services.get<platform::NotificationCenter>().post(
        platform::applicationDidFinishLaunchingNotification);
    dispatch->runMainQueue();
    EXPECT_TRUE(manager.glassyStyle());

    // A stored value wins over the registered one, so false replaces the registered true.
    suite().set(keys::glassyStyle, PropertyList(false));
    dispatch->runMainQueue();
    EXPECT_FALSE(manager.glassyStyle());
}

TEST_F(ThemeManagerTest, APendingReloadIsDroppedWithTheManager) {
    // Built by hand and not taken from the services, so that the test decides when it is
    // destroyed.
    auto manager = std::make_unique<ThemeManager>(
        suite(), services.get<platform::UserDefaultsCenter>(), *appearance,
        services.get<platform::NotificationCenter>(), *dispatch);
    appearance->setColorScheme(ColorScheme::dark);
    // Destroyed between the switch and the queue run, while its reload is still waiting. Work that
    // outlived the manager would touch a dead object, so the queue must have nothing left to run.
    manager.reset();
    EXPECT_EQ(dispatch->runMainQueue(), 0);
    // Posted after the manager's end: its observer must be gone as well, or this would queue
    // another reload.
    services.get<platform::NotificationCenter>().post(
        platform::applicationDidFinishLaunchingNotification);
    EXPECT_EQ(dispatch->runMainQueue(), 0);
}

}  // namespace
}  // namespace pellora
