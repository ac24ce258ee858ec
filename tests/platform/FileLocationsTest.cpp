/*
 * Checks which folders XdgFileLocations derives from HOME, the XDG variables and TMPDIR, and what
 * it falls back to when one of them is unset, empty or relative. The tests change the process
 * environment through `environment`, then ask `locations` for a folder and compare the path it
 * returns. Because folders are worked out from the environment at the time of the call, a variable
 * has to be set before the getter runs, and one object can serve a whole table of cases.
 */
#include "platform/FileLocations.h"

#include "platform/linux/XdgFileLocations.h"
#include "support/ScopedEnvironment.h"
#include "support/TestContext.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>
#include <map>
#include <optional>

namespace pellora {
namespace {

using platform::FileLocations;
using platform::XdgFileLocations;

using test::ScopedEnvironment;

// The home from the user database, found without HOME. It is null when the user has no entry, and
// cleaned so that a trailing slash there cannot upset the comparisons.
QString passwordHome() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry ? QDir::cleanPath(QFile::decodeName(entry->pw_dir)) : QString();
}

class FileLocationsTest : public test::ContextTest {
protected:
    ScopedEnvironment environment;
    XdgFileLocations locations;
};

TEST_F(FileLocationsTest, TheXdgFoldersAreHonouredWhenAbsoluteElseDerivedFromHome) {
    struct Case {
        const char* variable;
        std::optional<QString> value;
        // A pointer to a const getter, so each row can pair a variable with the folder it governs.
        QString (XdgFileLocations::*folder)() const;
        QString expected;  // "~" stands for HOME
    };
    const auto data = &XdgFileLocations::applicationSupportDirectory;
    const auto config = &XdgFileLocations::configurationDirectory;
    const Case cases[] = {
        {"XDG_DATA_HOME", QStringLiteral("/elsewhere/data"), data, "/elsewhere/data"},
        {"XDG_DATA_HOME", QStringLiteral("/elsewhere//data/"), data, "/elsewhere/data"},
        {"XDG_DATA_HOME", QStringLiteral("relative/data"), data, "~/.local/share"},
        {"XDG_DATA_HOME", QStringLiteral(""), data, "~/.local/share"},
        {"XDG_DATA_HOME", std::nullopt, data, "~/.local/share"},
        {"XDG_CONFIG_HOME", QStringLiteral("/elsewhere/config"), config, "/elsewhere/config"},
        {"XDG_CONFIG_HOME", QStringLiteral("./config"), config, "~/.config"},
        {"XDG_CONFIG_HOME", std::nullopt, config, "~/.config"},
    };
    // Must come before the loop, as the fallback rows are derived from HOME.
    environment.set("HOME", home.home());
    for (const Case& c : cases) {
        environment.set(c.variable, c.value);
        QString expected = c.expected;
        // With HOME at /tmp/h, "~/.local/share" becomes "/tmp/h/.local/share"; the absolute rows
        // have no "~" and stay as written.
        expected.replace(QLatin1Char('~'), home.home());
        EXPECT_EQ((locations.*c.folder)(), expected)
            << c.variable << "=" << c.value.value_or("(unset)").toStdString();
    }
}

TEST_F(FileLocationsTest, ApplicationsAreInTheHomeFolderWhateverXdgSays) {
    environment.set("XDG_DATA_HOME", QStringLiteral("/elsewhere/data"));

    EXPECT_EQ(locations.homeDirectory(), home.home());
    EXPECT_EQ(locations.applicationsDirectory(), home.home() + QStringLiteral("/Applications"));
}

TEST_F(FileLocationsTest, AnUnusableHomeFallsBackToTheAccountsHome) {
    const std::optional<QString> values[] = {std::nullopt, QString(""), QStringLiteral("home")};
    // A usable XDG_DATA_HOME would win over the home folder and hide the fallback being tested.
    environment.set("XDG_DATA_HOME", std::nullopt);
    for (const auto& value : values) {
        environment.set("HOME", value);
        EXPECT_EQ(locations.homeDirectory(), passwordHome());
        EXPECT_EQ(locations.applicationSupportDirectory(),
                  passwordHome() + QStringLiteral("/.local/share"));
    }
}

TEST_F(FileLocationsTest, TheTemporaryFolderIsTmpdirWhenAbsoluteElseTmp) {
    const std::pair<std::optional<QString>, QString> cases[] = {
        {QStringLiteral("/var/tmp/mine/"), "/var/tmp/mine"},
        {QStringLiteral("tmp"), "/tmp"},
        {std::nullopt, "/tmp"},
    };
    for (const auto& [value, expected] : cases) {
        environment.set("TMPDIR", value);
        EXPECT_EQ(locations.temporaryDirectory(), expected);
    }
}

TEST_F(FileLocationsTest, EveryCallReadsTheEnvironmentAfresh) {
    // One object is used for both calls, so a path remembered from the first would show up as
    // "/first" in the second.
    FileLocations& shared = FileLocations::shared();
    environment.set("XDG_DATA_HOME", QStringLiteral("/first"));
    EXPECT_EQ(shared.applicationSupportDirectory(), QStringLiteral("/first"));
    environment.set("XDG_DATA_HOME", QStringLiteral("/second"));
    EXPECT_EQ(shared.applicationSupportDirectory(), QStringLiteral("/second"));
}

}  // namespace
}  // namespace pellora
