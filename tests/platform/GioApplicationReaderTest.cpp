/*
 * Feeds GioApplicationReader desktop entries and bundle folders written into a temporary home, and
 * checks the ApplicationInfo it returns or that it returns none. The fixture builds the reader on
 * fake file locations and points XDG_DATA_DIRS into the same temporary tree, so the identifiers
 * can be checked against known application folders. Desktop entries take their identifier from the
 * file's place and name, bundle folders from Contents/Info.plist. Most tests follow the same path:
 * write() creates a file, read() turns its path into a local URL for the reader, and the optional
 * result is compared.
 */
#include "fakes/FakeFileLocations.h"
#include "platform/linux/GioApplicationReader.h"
#include "support/QtPrinting.h"
#include "support/TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

namespace pellora {
namespace {

using platform::ApplicationInfo;
using platform::GioApplicationReader;
using platform::PropertyList;

class GioApplicationReaderTest : public ::testing::Test {
protected:
    GioApplicationReaderTest() : locations(home.root()) {
        // The optional keeps "unset" apart from "set but empty", which qgetenv alone returns as an
        // empty array either way; the destructor needs the difference to put back the same state.
        savedDataDirs = qEnvironmentVariableIsSet("XDG_DATA_DIRS")
                            ? std::optional<QByteArray>(qgetenv("XDG_DATA_DIRS"))
                            : std::nullopt;
        // The members, `reader` included, are already constructed when this body runs, so only
        // lookups made later can see this value. The second entry is relative, so the reader has
        // to cope with one in the list.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(systemData() + QStringLiteral(":relative/dir")));
    }
    ~GioApplicationReaderTest() override {
        if (savedDataDirs) {
            qputenv("XDG_DATA_DIRS", *savedDataDirs);
        } else {
            qunsetenv("XDG_DATA_DIRS");
        }
    }

    QString systemData() const { return home.root() + QStringLiteral("/system"); }

    // Writes `contents` at `path`, making its folders; returns the path.
    static QString write(const QString& path, const QByteArray& contents) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        // The QFile is closed and flushed when it goes out of scope, so the caller can read the
        // file as soon as this returns.
        file.write(contents);
        return path;
    }

    std::optional<ApplicationInfo> read(const QString& path) const {
        return reader.readApplication(QUrl::fromLocalFile(path));
    }

    // Declaration order matters: `locations` is built from `home`, and `reader` from `locations`.
    test::TemporaryHome home;
    test::FakeFileLocations locations;
    GioApplicationReader reader{locations};
    std::optional<QByteArray> savedDataDirs;
};

// A valid entry with a plain name and two translations. It ends in a newline so that tests can
// append further keys to the same group.
const QByteArray terminalEntry =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Terminal\n"
    "Name[de]=Konsole\n"
    "Name[fr]=Terminal FR\n"
    "Exec=/bin/true\n";

TEST_F(GioApplicationReaderTest, DesktopEntryIdentifierFollowsTheDesktopFileIDRules) {
    const QString userApps =
        locations.applicationSupportDirectory() + QStringLiteral("/applications");
    // Below an applications folder the subfolders are joined with dashes and the suffix dropped:
    // kde/apps/konsole.desktop gives "kde-apps-konsole". Elsewhere only the file's base name
    // counts, so Desktop/sub/editor.desktop gives "editor". `applicationsx` merely starts like
    // `applications`, so its file is simply "a".
    const struct {
        const char* what;
        QString path;
        QString identifier;
    } cases[] = {
        {"in the user's applications folder",
         userApps + QStringLiteral("/org.gnome.Terminal.desktop"),
         QStringLiteral("org.gnome.Terminal")},
        {"in a subfolder", userApps + QStringLiteral("/kde/apps/konsole.desktop"),
         QStringLiteral("kde-apps-konsole")},
        {"in a system data folder", systemData() + QStringLiteral("/applications/xterm.desktop"),
         QStringLiteral("xterm")},
        {"reached through dot-dot", userApps + QStringLiteral("/kde/../mail.desktop"),
         QStringLiteral("mail")},
        {"anywhere else", home.root() + QStringLiteral("/Desktop/sub/editor.desktop"),
         QStringLiteral("editor")},
        {"beside an applications folder",
         home.root() + QStringLiteral("/data/applicationsx/a.desktop"), QStringLiteral("a")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is created at the cleaned path but read through the raw one, so
        // "kde/../mail.desktop" has to come out as "mail", with no part for `kde`.
        write(QDir::cleanPath(c.path), terminalEntry);
        const auto info = read(c.path);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->bundleIdentifier, c.identifier);
        // A desktop entry never fills the display name in these cases; the bundle test below
        // covers where it comes from.
        EXPECT_EQ(info->displayName, std::nullopt);
    }
}

TEST_F(GioApplicationReaderTest, DesktopEntryNameIsTheUntranslatedOne) {
    // With German asked for, a localised lookup would return "Konsole" and the test would fail.
    qputenv("LANGUAGE", "de");
    qputenv("LC_ALL", "de_DE.UTF-8");
    const QString path = write(home.root() + QStringLiteral("/t/terminal.desktop"), terminalEntry);
    const auto info = read(path);
    // Undone before the first ASSERT, which would leave the function and carry the German setting
    // into later tests.
    qunsetenv("LANGUAGE");
    qunsetenv("LC_ALL");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, PropertyList(QStringLiteral("Terminal")));

    const QString nameless = write(home.root() + QStringLiteral("/t/nameless.desktop"),
                                   "[Desktop Entry]\nType=Application\nExec=/bin/true\n");
    const auto withoutName = read(nameless);
    ASSERT_TRUE(withoutName);
    // A missing Name costs only the name; the entry still counts as an application.
    EXPECT_EQ(withoutName->name, std::nullopt);
}

TEST_F(GioApplicationReaderTest, MalformedOrForeignFilesAreNoApplication) {
    const struct {
        const char* what;
        const char* name;
        // Held as a QByteArray because the garbage row starts with a zero byte: it passes the
        // length 7 explicitly, where a plain literal would end at once and be empty.
        QByteArray contents;
    } cases[] = {
        {"binary garbage", "garbage.desktop", QByteArray("\x00\xff\xfe[\x01\n=", 7)},
        {"no desktop entry group", "group.desktop", "[Something]\nType=Application\nExec=true\n"},
        {"a link, not an application", "link.desktop",
         "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n"},
        {"no type", "notype.desktop", "[Desktop Entry]\nName=X\nExec=/bin/true\n"},
        {"empty", "empty.desktop", ""},
        {"a valid entry without the .desktop suffix", "terminal.txt", terminalEntry},
        {"a valid entry named only .desktop", ".desktop", terminalEntry},
    };
    // The last two rows hold a perfectly valid entry, so only the file name can be the reason for
    // refusing them. A file called just ".desktop" leaves nothing for an identifier.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path =
            write(home.root() + QStringLiteral("/bad/") + QLatin1String(c.name), c.contents);
        EXPECT_FALSE(read(path));
    }
    // The remaining refusals need no file: a path that does not exist, a URL that is not local,
    // and an empty URL.
    EXPECT_FALSE(read(home.root() + QStringLiteral("/missing.desktop")));
    EXPECT_FALSE(reader.readApplication(QUrl(QStringLiteral("https://example.org/a.desktop"))));
    EXPECT_FALSE(reader.readApplication(QUrl()));
}

// A dropped file may be huge or a pipe: it is never read whole, nor waited on.
TEST_F(GioApplicationReaderTest, OversizedEntriesAndPipesAreRefusedAtOnce) {
    // The padding goes into a Comment key, so the entry stays well formed and its size is all that
    // is wrong with it.
    QByteArray big = terminalEntry;
    big.append("Comment=");
    big.append(QByteArray(2 * 1024 * 1024, 'x'));
    big.append('\n');
    EXPECT_FALSE(read(write(home.root() + QStringLiteral("/big/huge.desktop"), big)));

    QByteArray justFits = terminalEntry;
    justFits.append("Comment=");
    // With n bytes so far, n + (1,000,000 - n - 1) plus the final newline is exactly 1,000,000
    // bytes. Together with the file of over 2 MiB above, this brackets the size limit; a lower
    // limit in the reader breaks this check.
    justFits.append(QByteArray(1000 * 1000 - justFits.size() - 1, 'x'));
    justFits.append('\n');
    EXPECT_TRUE(read(write(home.root() + QStringLiteral("/big/fits.desktop"), justFits)));

    const QString pipe = home.root() + QStringLiteral("/pipe.desktop");
    // Nobody ever writes to this pipe. An ordinary blocking open for reading would wait for a
    // writer, so a reader that did so would hang here instead of failing.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(read(pipe));

    // A link to an entry is read as the entry.
    const QString target =
        write(home.root() + QStringLiteral("/real/terminal.desktop"), terminalEntry);
    // The link has the .desktop suffix too. Only success is checked, not whether the identifier
    // comes from the link or from its target.
    const QString link = home.root() + QStringLiteral("/linked.desktop");
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_TRUE(read(link));
}

TEST_F(GioApplicationReaderTest, InvalidTextInANameIsNoName) {
    // The byte E9 followed by a newline is not valid UTF-8. The name is dropped, while the
    // identifier, which comes from the file name, is unaffected.
    const QString path = write(home.root() + QStringLiteral("/t/latin1.desktop"),
                               "[Desktop Entry]\nType=Application\nName=Caf\xe9\nExec=/bin/true\n");
    const auto info = read(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->bundleIdentifier, QStringLiteral("latin1"));
    EXPECT_EQ(info->name, std::nullopt);
}

// Wraps `entries` in a complete XML property list. They are inserted as they are, so the caller
// has to supply alternating keys and values with any escaping already done.
QByteArray infoPlist(const QByteArray& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>" +
           entries + "</dict></plist>\n";
}

TEST_F(GioApplicationReaderTest, BundleFoldersAreReadFromTheirInfoPlist) {
    const struct {
        const char* what;
        const char* folder;
        std::optional<QByteArray> plist;
        // No identifier here means that no application is expected at all, even if the plist has a
        // name, as for Anon.app. An empty identifier counts as none.
        std::optional<QString> identifier;
        // A PropertyList and not a string, because the value is passed on with whatever type it
        // has: the integer 7 in Odd.app stays an integer.
        std::optional<PropertyList> displayName;
        std::optional<PropertyList> name;
    } cases[] = {
        {"all three", "Full.app",
         infoPlist("<key>CFBundleIdentifier</key><string>org.example.full</string>"
                   "<key>CFBundleDisplayName</key><string>Full Display</string>"
                   "<key>CFBundleName</key><string>Full</string>"),
         QStringLiteral("org.example.full"), PropertyList(QStringLiteral("Full Display")),
         PropertyList(QStringLiteral("Full"))},
        {"a display name that is no text", "Odd.app",
         infoPlist("<key>CFBundleIdentifier</key><string>org.example.odd</string>"
                   "<key>CFBundleDisplayName</key><integer>7</integer>"),
         QStringLiteral("org.example.odd"), PropertyList(7), std::nullopt},
        {"identifier only", "Bare.app",
         infoPlist("<key>CFBundleIdentifier</key><string>org.example.bare</string>"),
         QStringLiteral("org.example.bare"), std::nullopt, std::nullopt},
        {"no identifier", "Anon.app", infoPlist("<key>CFBundleName</key><string>Anon</string>"),
         std::nullopt, std::nullopt, std::nullopt},
        {"an empty identifier", "Empty.app",
         infoPlist("<key>CFBundleIdentifier</key><string></string>"), std::nullopt, std::nullopt,
         std::nullopt},
        {"a malformed Info.plist", "Broken.app", QByteArray("<plist><dict><key>CFBundle"),
         std::nullopt, std::nullopt, std::nullopt},
        {"a plain folder", "Folder", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = home.root() + QStringLiteral("/Apps/") + QLatin1String(c.folder);
        QDir().mkpath(folder);
        if (c.plist) {
            write(folder + QStringLiteral("/Contents/Info.plist"), *c.plist);
        }
        // The trailing slash makes the last path component empty, and the folder must be
        // recognised all the same.
        const auto info = read(folder + QLatin1Char('/'));
        // An ASSERT because the block below dereferences c.identifier whenever `info` is set.
        ASSERT_EQ(info.has_value(), c.identifier.has_value());
        if (info) {
            EXPECT_EQ(info->bundleIdentifier, *c.identifier);
            EXPECT_EQ(info->displayName, c.displayName);
            EXPECT_EQ(info->name, c.name);
        }
    }
}

}  // namespace
}  // namespace pellora
