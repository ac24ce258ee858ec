/*
 * Checks which file an icon lookup answers with, using a small tree of theme folders under the
 * test's home. The fixture writes only the index files; each test then creates the empty icon
 * files it needs, builds a theme over the base folders and compares the returned path. The images
 * are never valid pictures, so the answers rest on names, folders and index entries alone. The
 * last test leaves that tree aside and checks how the theme name and base folders are derived from
 * the environment and a GTK settings file.
 */
#include "shell/IconTheme.h"

#include "fakes/FakeFileLocations.h"
#include "support/QtPrinting.h"
#include "support/ScopedEnvironment.h"
#include "support/TestContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Makes the missing parent folders first, since QFile does not create them. A failed ASSERT leaves
// only this helper, not the calling test.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Replaces whatever the file held, as WriteOnly truncates. The QFile closes on return, so the text
// is flushed before a theme reads it.
void writeText(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// Two base folders and a pixmaps folder holding the themes "Mine" (inherits "Parent"), "Parent",
// "hicolor", and the themes "Loop1"/"Loop2" that inherit each other.
class IconThemeTest : public test::ContextTest {
protected:
    IconThemeTest() {
        first = home.root() + QStringLiteral("/first");
        second = home.root() + QStringLiteral("/second");
        pixmaps = home.root() + QStringLiteral("/pixmaps");
        // The sizes leave gaps on purpose: fixed folders at 32, 48, 64 and 128, a scalable one
        // covering 96 to 512, and one with a threshold covering 60 - 4 to 60 + 4, so 56 to 64.
        // That last section names no Type and relies on the threshold kind being the default.
        writeText(first + QStringLiteral("/Mine/index.theme"),
                  QStringLiteral("[Icon Theme]\nName=Mine\nInherits=Parent\n"
                                 "Directories=32x32/apps,48x48/apps,128x128/apps,scalable/apps,"
                                 "threshold/apps,fixed64/apps\n"
                                 "ScaledDirectories=64x64@2/apps\n\n"
                                 "[32x32/apps]\nSize=32\nType=Fixed\n\n"
                                 "[48x48/apps]\nSize=48\nType=Fixed\n\n"
                                 "[128x128/apps]\nSize=128\nType=Fixed\n\n"
                                 "[scalable/apps]\nSize=128\nMinSize=96\nMaxSize=512\n"
                                 "Type=Scalable\n\n"
                                 "[threshold/apps]\nSize=60\nThreshold=4\n\n"
                                 "[fixed64/apps]\nSize=64\nType=Fixed\n\n"
                                 "[64x64@2/apps]\nSize=64\nScale=2\nType=Fixed\n"));
        // A second index for the same theme in a later base folder. It alone names other/apps, so
        // an icon found there would show that the wrong index was read.
        writeText(second + QStringLiteral("/Mine/index.theme"),
                  QStringLiteral("[Icon Theme]\nName=Ignored\nDirectories=other/apps\n"
                                 "[other/apps]\nSize=64\n"));
        writeText(first + QStringLiteral("/Parent/index.theme"),
                  QStringLiteral("[Icon Theme]\nName=Parent\nDirectories=apps\n"
                                 "[apps]\nSize=64\nType=Fixed\n"));
        // No theme here names hicolor in Inherits, so finding its icons shows that it is searched
        // without being asked for.
        writeText(second + QStringLiteral("/hicolor/index.theme"),
                  QStringLiteral("[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n"
                                 "[48x48/apps]\nSize=48\nType=Fixed\n"));
        // A search that follows Inherits without remembering where it has been would never end on
        // this pair. Neither theme lists a folder, so neither can supply an icon.
        writeText(first + QStringLiteral("/Loop1/index.theme"),
                  QStringLiteral("[Icon Theme]\nInherits=Loop2\nDirectories=\n"));
        writeText(first + QStringLiteral("/Loop2/index.theme"),
                  QStringLiteral("[Icon Theme]\nInherits=Loop1\nDirectories=\n"));
    }

    // Builds a new theme on each call. The order of the folders matters, as the first one holding
    // an index decides the theme's layout.
    IconTheme theme(const QString& name = QStringLiteral("Mine")) const {
        return IconTheme(name, {first, second, pixmaps});
    }

    QString first;
    QString second;
    QString pixmaps;
};

TEST_F(IconThemeTest, PicksTheClosestSizeWhenNoneMatches) {
    touch(first + QStringLiteral("/Mine/32x32/apps/editor.png"));
    touch(first + QStringLiteral("/Mine/48x48/apps/editor.png"));
    touch(first + QStringLiteral("/Mine/128x128/apps/editor.png"));
    // Size 64 is 16 away from 48, 32 away from 32 and 64 away from 128, so 48 wins.
    EXPECT_EQ(theme().lookup(QStringLiteral("editor"), 64), first + "/Mine/48x48/apps/editor.png");
    // 128 is 18 away from 110, while 48 is 62 away.
    EXPECT_EQ(theme().lookup(QStringLiteral("editor"), 110),
              first + "/Mine/128x128/apps/editor.png");
    // Below every folder's size the smallest one is the nearest.
    EXPECT_EQ(theme().lookup(QStringLiteral("editor"), 16), first + "/Mine/32x32/apps/editor.png");
}

TEST_F(IconThemeTest, AnExactMatchWinsOverEverySizeAndKind) {
    // Each pair gives the expected file, then a rival that must lose. viewer at 200 lies within 96
    // to 512, while the fixed 128 is 72 off. clock at 64 sits on the upper end of 60 + 4, which
    // still counts. term at 64 matches the fixed folder exactly, while the scalable one starts at
    // 96.
    const std::pair<const char*, const char*> cases[] = {
        // A scalable folder that covers the size.
        {"/Mine/scalable/apps/viewer.svg", "/Mine/128x128/apps/viewer.png"},
        // A threshold folder whose range holds the size.
        {"/Mine/threshold/apps/clock.png", "/Mine/48x48/apps/clock.png"},
        {"/Mine/fixed64/apps/term.png", "/Mine/scalable/apps/term.svg"},
    };
    for (const auto& [match, other] : cases) {
        touch(first + QString::fromUtf8(match));
        touch(first + QString::fromUtf8(other));
        // Drops the folder and the suffix, so the lookup gets "viewer" and has to find the suffix
        // itself.
        const QString name = QFileInfo(QString::fromUtf8(match)).completeBaseName();
        const int size = name == QLatin1String("viewer") ? 200 : 64;
        EXPECT_EQ(theme().lookup(name, size), first + QString::fromUtf8(match)) << match;
    }
}

TEST_F(IconThemeTest, ScaledFoldersServeTheirScaleOnly) {
    touch(first + QStringLiteral("/Mine/64x64@2/apps/sharp.png"));
    touch(first + QStringLiteral("/Mine/fixed64/apps/sharp.png"));
    // Both folders have Size=64, so only the scale tells them apart. The fixed one gives no Scale
    // and serves scale 1.
    EXPECT_EQ(theme().lookup(QStringLiteral("sharp"), 64, 2),
              first + "/Mine/64x64@2/apps/sharp.png");
    EXPECT_EQ(theme().lookup(QStringLiteral("sharp"), 64, 1),
              first + "/Mine/fixed64/apps/sharp.png");
}

TEST_F(IconThemeTest, FallsBackThroughInheritedThemesHicolorAndLooseFiles) {
    touch(first + QStringLiteral("/Parent/apps/inherited.png"));
    touch(second + QStringLiteral("/hicolor/48x48/apps/common.png"));
    touch(pixmaps + QStringLiteral("/loose.xpm"));
    // The theme's index comes from the first base folder; its icons from every one.
    touch(second + QStringLiteral("/Mine/48x48/apps/spread.png"));
    // Lies in a folder that only the second, unused index lists.
    touch(second + QStringLiteral("/Mine/other/apps/ignored.png"));

    const IconTheme mine = theme();
    EXPECT_EQ(mine.lookup(QStringLiteral("inherited"), 64), first + "/Parent/apps/inherited.png");
    EXPECT_EQ(mine.lookup(QStringLiteral("common"), 64), second + "/hicolor/48x48/apps/common.png");
    EXPECT_EQ(mine.lookup(QStringLiteral("loose"), 64), pixmaps + "/loose.xpm");
    EXPECT_EQ(mine.lookup(QStringLiteral("spread"), 64), second + "/Mine/48x48/apps/spread.png");
    // A miss gives an empty string; the comparison does not tell a null QString from an empty one.
    EXPECT_EQ(mine.lookup(QStringLiteral("ignored"), 64), QString());
    EXPECT_EQ(mine.lookup(QStringLiteral("missing"), 64), QString());
    // A theme with no index anywhere still falls through to hicolor.
    EXPECT_EQ(theme(QStringLiteral("NoSuchTheme")).lookup(QStringLiteral("common"), 64),
              second + "/hicolor/48x48/apps/common.png");
    EXPECT_EQ(theme(QStringLiteral("Loop1")).lookup(QStringLiteral("common"), 64),
              second + "/hicolor/48x48/apps/common.png");
}

TEST_F(IconThemeTest, NamesThatAreNotPlainNamesFindNothing) {
    touch(first + QStringLiteral("/Mine/48x48/apps/editor.png"));
    // Joined to the pixmaps folder, "../secret" would name this existing file, so an empty answer
    // means the name itself was turned down.
    touch(home.root() + QStringLiteral("/secret.png"));
    for (const char* name : {"../secret", "48x48/apps/editor", "/etc/passwd", ".hidden", ""}) {
        EXPECT_EQ(theme().lookup(QString::fromUtf8(name), 64), QString()) << name;
    }
    // From the first base folder this path leads to the real theme, which has a 48 pixel editor
    // icon. Theme names are held to the same rule as icon names.
    EXPECT_EQ(theme(QStringLiteral("../first/Mine")).lookup(QStringLiteral("editor"), 48),
              QString());
}

TEST_F(IconThemeTest, TakesTheUsersThemeAndFoldersFromTheEnvironment) {
    test::ScopedEnvironment environment;
    // The relative entry must be dropped: only the two absolute ones appear in the expected
    // folders below.
    environment.set("XDG_DATA_DIRS", QStringLiteral("/opt/share:relative:/usr/share"));
    test::FakeFileLocations locations(home.root());
    // No settings file exists yet, so this is the name used by default.
    EXPECT_EQ(IconTheme::fromEnvironment(locations).themeName(), QStringLiteral("Adwaita"));
    // The order is the search order: the user's own folders, the system's icon folders, then the
    // loose pixmaps.
    EXPECT_EQ(IconTheme::fromEnvironment(locations).baseDirectories(),
              (QStringList{locations.homeDirectory() + "/.icons",
                           locations.applicationSupportDirectory() + "/icons",
                           QStringLiteral("/opt/share/icons"), QStringLiteral("/usr/share/icons"),
                           QStringLiteral("/usr/share/pixmaps")}));
    // The key for the widget theme comes first and must not be taken for the icon theme's. The
    // spaces around the equals sign must not end up in the name.
    writeText(locations.configurationDirectory() + QStringLiteral("/gtk-3.0/settings.ini"),
              QStringLiteral("[Settings]\ngtk-theme-name=Other\ngtk-icon-theme-name = Papirus\n"));
    EXPECT_EQ(IconTheme::fromEnvironment(locations).themeName(), QStringLiteral("Papirus"));
}

}  // namespace
}  // namespace pellora
