/*
 * Checks the mapping from a bundle identifier to a D-Bus name, one table row per identifier. A row
 * with no bus name must be refused. For the others the result is compared with the expected text
 * and then registered on the session bus, which applies its own rules for names.
 */
#include "platform/linux/DBusNameForBundleIdentifier.h"

#include "support/QtPrinting.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using platform::dbusNameForBundleIdentifier;

struct NameCase {
    const char* identifier;
    std::optional<const char*> busName;
};

// gtest finds this through the namespace of NameCase; long identifiers are shown by their length
// in bytes to keep the output readable.
void PrintTo(const NameCase& c, std::ostream* os) {
    const std::string identifier = c.identifier;
    if (identifier.size() > 40) {
        *os << identifier.size() << " characters";
    } else {
        *os << '"' << identifier << '"';
    }
}

class BusNameTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(BusNameTable, MapsTheIdentifierOrRefusesIt) {
    const NameCase& c = GetParam();
    const std::optional<QString> mapped =
        dbusNameForBundleIdentifier(QString::fromUtf8(c.identifier));
    if (!c.busName) {
        EXPECT_EQ(mapped, std::nullopt);
        return;
    }
    ASSERT_TRUE(mapped);
    EXPECT_EQ(*mapped, QString::fromUtf8(*c.busName));
    // The bus itself takes it: it is ours to own for the length of the test.
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    EXPECT_TRUE(bus.registerService(*mapped)) << bus.lastError().message().toStdString();
    EXPECT_TRUE(bus.interface()->isServiceRegistered(*mapped).value());
    bus.unregisterService(*mapped);
}

// A bus name may hold at most 255 characters. longest has 4 + 251 = 255 and passes; tooLong has 4
// + 250 + 2 = 256 and is refused. The rows keep c_str() pointers into these strings, so the
// strings must outlive the tests.
const std::string longElement(250, 'a');
const std::string tooLong = "org." + longElement + ".b";
const std::string longest = "org." + std::string(251, 'a');

// A hyphen becomes an underscore, and an element that starts with a digit gets an underscore in
// front: 7zip.app-x.9 turns into _7zip.app_x._9. Empty elements, a single element, and characters
// such as a space or a slash are refused rather than repaired.
INSTANTIATE_TEST_SUITE_P(
    Table, BusNameTable,
    ::testing::Values(
        NameCase{"com.ostrel.pellora", "com.ostrel.pellora"},
        NameCase{"org.example.Reopen-Test", "org.example.Reopen_Test"},
        NameCase{"com.pellora.agent.6F9619FF-8B86-D011-B42D-00C04FC964FF",
                 "com.pellora.agent._6F9619FF_8B86_D011_B42D_00C04FC964FF"},
        NameCase{"com.pellora.agent.ABCDEF01-8B86-D011-B42D-00C04FC964FF",
                 "com.pellora.agent.ABCDEF01_8B86_D011_B42D_00C04FC964FF"},
        NameCase{"7zip.app-x.9", "_7zip.app_x._9"}, NameCase{"org._private", "org._private"},
        NameCase{"org.example.a-", "org.example.a_"}, NameCase{longest.c_str(), longest.c_str()},
        NameCase{"", std::nullopt}, NameCase{"single", std::nullopt},
        NameCase{"org..example", std::nullopt}, NameCase{".org.example", std::nullopt},
        NameCase{"org.example.", std::nullopt}, NameCase{"org.ex ample", std::nullopt},
        NameCase{"org.exämple", std::nullopt}, NameCase{"org/example.a", std::nullopt},
        NameCase{":1.42", std::nullopt}, NameCase{tooLong.c_str(), std::nullopt}));

}  // namespace
}  // namespace pellora
