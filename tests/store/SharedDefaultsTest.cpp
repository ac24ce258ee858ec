/*
 * Checks where sharedDefaults() reads and writes: in the shared suite when that can be opened, and
 * otherwise in the process's standard defaults. Each test first installs a defaults center over
 * its own in-memory storage, then writes through sharedDefaults() and looks for the values through
 * the center.
 */
#include "fakes/FakeDispatch.h"
#include "fakes/MemoryDefaultsStorage.h"
#include "platform/Dispatch.h"
#include "store/SharedDefaults.h"
#include "support/QtPrinting.h"
#include "support/TestContext.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

using platform::UserDefaultsCenter;

class SharedDefaultsTest : public test::ContextTest {
protected:
    // A process whose defaults live in `storage`.
    UserDefaultsCenter& useStorage(std::unique_ptr<test::MemoryDefaultsStorage> storage) {
        // The inner install runs before the center is constructed and returns the dispatcher it
        // installed, which the center needs as an argument.
        return services.install<UserDefaultsCenter>(std::make_unique<UserDefaultsCenter>(
            std::move(storage),
            services.install<platform::Dispatch>(std::make_unique<test::FakeDispatch>()),
            QStringLiteral("com.ostrel.pellora")));
    }
};

TEST_F(SharedDefaultsTest, UsesTheSharedSuiteWhenItOpens) {
    UserDefaultsCenter& center = useStorage(std::make_unique<test::MemoryDefaultsStorage>());
    sharedDefaults().set(keys::panelTheme, QStringLiteral("dark"));
    EXPECT_EQ(sharedDefaults().domain(), sharedSuiteName);
    EXPECT_EQ(center.suite(sharedSuiteName)->string(keys::panelTheme), QStringLiteral("dark"));
    // Absence from the standard defaults shows that the write went to the suite alone.
    EXPECT_FALSE(center.standard().string(keys::panelTheme));
    EXPECT_EQ(&sharedDefaults(), &sharedDefaults());
}

TEST_F(SharedDefaultsTest, FallsBackToTheStandardDefaultsWhenTheSuiteCannotOpen) {
    auto storage = std::make_unique<test::MemoryDefaultsStorage>();
    // Must come before the storage is moved into the center, after which the test no longer holds
    // it.
    storage->refuseOpening(sharedSuiteName);
    UserDefaultsCenter& center = useStorage(std::move(storage));

    const struct {
        QLatin1String key;
        platform::PropertyList value;
    } writes[] = {
        {keys::panelTheme, QStringLiteral("light")},
        {keys::glassyStyle, false},
        {keys::popupColumns, 4},
        {keys::popupMaxRows, 2},
        {keys::popupShowsTitles, false},
        {keys::popupAnchor, QStringLiteral("dockIcon")},
        {keys::popupShowsMostUsed, false},
    };
    for (const auto& write : writes) {
        sharedDefaults().set(write.key, write.value);
    }
    // Reads back in a second loop, after the last write, so a key that overwrote another would be
    // noticed.
    for (const auto& write : writes) {
        EXPECT_EQ(center.standard().object(write.key), write.value) << write.key.data();
    }
    EXPECT_EQ(&sharedDefaults(), &center.standard());
}

}  // namespace
}  // namespace pellora
