/*
 * Holds DesktopEntryIndex to what GIO lists for the same tree of desktop files. The fixture lays
 * out a user folder and two system folders under a temporary home, the tests fill them, and the
 * comparing tests take GIO's list as the expected result instead of spelling it out. The remaining
 * tests state their own expectations: files that could block or swamp a reader, an entry that
 * cannot be opened for a while, and lookups from several threads during the first build. The
 * environment has to be set before GLib first looks at it, which is why the fixture's constructor
 * does so.
 */
#include "platform/linux/DesktopEntryIndex.h"

#include "support/InstalledApplications.h"
#include "support/QtPrinting.h"
#include "support/ScopedEnvironment.h"
#include "support/ScopedFileFailures.h"
#include "support/TemporaryHome.h"
#include "support/Waiting.h"

#include <QDir>
#include <QFile>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace pellora {
namespace {

using platform::DesktopEntry;
using platform::DesktopEntryIndex;

// What one entry tells, for comparing the index with GIO's own list.
struct Seen {
    QString path;
    QString icon;
    QString startupWMClass;
    bool dbusActivatable = false;

    // Compares all the fields, so a field added to Seen takes part in the comparison of whole maps
    // at once.
    bool operator==(const Seen&) const = default;
};

// GoogleTest finds this through the namespace of Seen, so the two have to stay together; without
// it a mismatch would be printed as raw bytes.
void PrintTo(const Seen& seen, std::ostream* os) {
    *os << seen.path.toStdString() << " icon=" << seen.icon.toStdString()
        << " class=" << seen.startupWMClass.toStdString() << " dbus=" << seen.dbusActivatable;
}

std::map<QString, Seen> giosList() {
    std::map<QString, Seen> result;
    // The list and a reference to each item belong to the caller. The strings are copied into
    // QStrings before g_list_free_full lets the items go, since the file name and window class are
    // only borrowed from them.
    GList* all = g_app_info_get_all();
    for (GList* item = all; item; item = item->next) {
        auto* desktop = G_DESKTOP_APP_INFO(item->data);
        QString id = QString::fromUtf8(g_app_info_get_id(G_APP_INFO(desktop)));
        // sizeof counts the closing zero, 9 in all, so 8 characters go: org.example.Plain.desktop
        // becomes org.example.Plain.
        id.chop(int(sizeof ".desktop") - 1);
        // Unlike the other strings this one is a copy to be freed. It is null for an entry without
        // an icon, which gives an empty QString, and g_free accepts null.
        gchar* icon = g_desktop_app_info_get_string(desktop, "Icon");
        result[id] = {QFile::decodeName(g_desktop_app_info_get_filename(desktop)),
                      QString::fromUtf8(icon),
                      QString::fromUtf8(g_desktop_app_info_get_startup_wm_class(desktop)),
                      bool(g_desktop_app_info_get_boolean(desktop, "DBusActivatable"))};
        g_free(icon);
    }
    g_list_free_full(all, g_object_unref);
    return result;
}

// The index's view of the same identifiers; its size tells that it holds no others.
std::map<QString, Seen> indexed(const DesktopEntryIndex& index,
                                const std::map<QString, Seen>& expected) {
    std::map<QString, Seen> result;
    for (const auto& [id, seen] : expected) {
        // An identifier the index does not know is left out, so it shows up as a difference
        // between the two maps.
        if (std::optional<DesktopEntry> entry = index.find(id)) {
            result[id] = {entry->path, entry->icon, entry->startupWMClass, entry->dbusActivatable};
        }
    }
    EXPECT_EQ(index.size(), expected.size());
    return result;
}

// Writes the bytes exactly as given, for files that are malformed or must have a known size. The
// section call drops the last part of the path, so /a/b/c.desktop first gets its folder /a/b.
void writeRaw(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class DesktopEntryIndexTest : public ::testing::Test {
protected:
    // The order in XDG_DATA_DIRS is the order of precedence, so the folder under /first outranks
    // the one under /second.
    DesktopEntryIndexTest() {
        // GLib reads these folders once per process, at its first use: set them first.
        environment.set("XDG_DATA_DIRS", home.root() + QStringLiteral("/first:") + home.root() +
                                             QStringLiteral("/second"));
        QDir().mkpath(user());
        QDir().mkpath(first());
        QDir().mkpath(second());
    }

    // These three run from highest to lowest precedence: an entry in user() masks one with the
    // same identifier in first(), and that one masks second().
    QString user() const { return home.dataHome() + QStringLiteral("/applications"); }
    QString first() const { return home.root() + QStringLiteral("/first/applications"); }
    QString second() const { return home.root() + QStringLiteral("/second/applications"); }

    // Writes an entry that GIO lists as it stands, since /bin/true can be run, and returns its
    // path. The extra lines follow the three basic ones; a test that needs another Type or Exec,
    // or none, calls writeDesktopEntry itself.
    QString entry(const QString& folder, const QString& name, QStringList extra = {}) {
        return test::writeDesktopEntry(
            folder, name,
            QStringList{QStringLiteral("Type=Application"), QStringLiteral("Name=N"),
                        QStringLiteral("Exec=/bin/true %U")} +
                extra);
    }

    test::TemporaryHome home;
    // Declared after home and so destroyed before it: the variable is given up while the folders
    // it names still exist.
    test::ScopedEnvironment environment;
};

TEST_F(DesktopEntryIndexTest, HoldsTheEntriesAndIdentifiersGioLists) {
    // The same identifier in all three folders. Only the user's icon may be seen; "masked" or no
    // icon would mean that the wrong folder won.
    entry(user(), QStringLiteral("org.example.Plain.desktop"),
          {QStringLiteral("Icon=plain"), QStringLiteral("StartupWMClass=plain-window"),
           QStringLiteral("DBusActivatable=true")});
    entry(first(), QStringLiteral("org.example.Plain.desktop"), {QStringLiteral("Icon=masked")});
    entry(second(), QStringLiteral("org.example.Plain.desktop"));
    entry(first(), QStringLiteral("org.example.System.desktop"), {QStringLiteral("Icon=sys")});
    entry(second(), QStringLiteral("org.example.Last.desktop"));
    // Subfolders: their names joined to the identifier, however deep, through linked folders.
    entry(user(), QStringLiteral("kde/konsole.desktop"));
    // Becomes vendor-deep-tool, which is asserted below.
    entry(user(), QStringLiteral("vendor/deep/tool.desktop"));
    // Reached by two ways, as linked-target-inner in this folder and as linked-inner through the
    // link in the user's folder.
    entry(second(), QStringLiteral("linked-target/inner.desktop"));
    ASSERT_TRUE(QFile::link(second() + QStringLiteral("/linked-target"),
                            user() + QStringLiteral("/linked")));
    // A folder named like an entry is an entry that does not load, not a folder to search.
    entry(user(), QStringLiteral("folder.desktop/inside.desktop"));
    // Hidden= removes an entry and masks the later ones.
    entry(user(), QStringLiteral("hidden.desktop"), {QStringLiteral("Hidden=true")});
    entry(user(), QStringLiteral("org.example.Gone.desktop"), {QStringLiteral("Hidden=true")});
    entry(first(), QStringLiteral("org.example.Gone.desktop"));
    // Key file booleans are written in lower case, so True is not a valid value and does not hide
    // the entry.
    entry(user(), QStringLiteral("notreally.desktop"), {QStringLiteral("Hidden=True")});
    // NoDisplay= and OnlyShowIn= do not.
    entry(user(), QStringLiteral("quiet.desktop"), {QStringLiteral("NoDisplay=true")});
    entry(user(), QStringLiteral("kdeonly.desktop"), {QStringLiteral("OnlyShowIn=KDE;")});
    // A program to try, or to run, that is not there removes the entry.
    entry(user(), QStringLiteral("tried.desktop"), {QStringLiteral("TryExec=sh")});
    entry(user(), QStringLiteral("untried.desktop"),
          {QStringLiteral("TryExec=/nonexistent/program")});
    entry(user(), QStringLiteral("untried-on-path.desktop"),
          {QStringLiteral("TryExec=no-such-program-here")});
    // /tmp exists and has execute permission, but it is a folder and not a program.
    entry(user(), QStringLiteral("tryfolder.desktop"), {QStringLiteral("TryExec=/tmp")});
    test::writeDesktopEntry(
        user(), QStringLiteral("unrunnable.desktop"),
        {QStringLiteral("Type=Application"), QStringLiteral("Exec=/nonexistent/program")});
    // A bare name is looked up on PATH, and only the first word of the line names the program.
    test::writeDesktopEntry(user(), QStringLiteral("onpath.desktop"),
                            {QStringLiteral("Type=Application"), QStringLiteral("Exec=sh -c x")});
    // The quote is never closed, so the line cannot be split to find its program.
    test::writeDesktopEntry(
        user(), QStringLiteral("badquote.desktop"),
        {QStringLiteral("Type=Application"), QStringLiteral("Exec=\"/bin/true")});
    test::writeDesktopEntry(user(), QStringLiteral("blank-exec.desktop"),
                            {QStringLiteral("Type=Application"), QStringLiteral("Exec=   ")});
    // Offers activation over D-Bus but has no Exec line at all.
    test::writeDesktopEntry(user(), QStringLiteral("no-exec.desktop"),
                            {QStringLiteral("Type=Application"), QStringLiteral("Name=D"),
                             QStringLiteral("DBusActivatable=true")});
    // Not applications.
    test::writeDesktopEntry(user(), QStringLiteral("link.desktop"),
                            {QStringLiteral("Type=Link"), QStringLiteral("URL=https://x")});
    test::writeDesktopEntry(user(), QStringLiteral("typeless.desktop"),
                            {QStringLiteral("Exec=/bin/true")});
    // The value ends in a space. How that is taken is left to GIO; the index has to agree.
    test::writeDesktopEntry(
        user(), QStringLiteral("spaced-type.desktop"),
        {QStringLiteral("Type=Application "), QStringLiteral("Exec=/bin/true")});
    // Malformed files, which still mask what comes later under their identifier.
    writeRaw(user() + QStringLiteral("/garbage.desktop"), "not a key file\n\x01\x02\n");
    // A good entry of lower precedence. GIO does not fall back to it, as the assertion on
    // "garbage" below confirms.
    writeRaw(first() + QStringLiteral("/garbage.desktop"),
             "[Desktop Entry]\nType=Application\nExec=/bin/true\n");
    writeRaw(user() + QStringLiteral("/empty.desktop"), "");
    // Here [Desktop Entry] is not the first group, whereas in the next file only a comment and an
    // empty line come before it.
    writeRaw(user() + QStringLiteral("/second-group.desktop"),
             "[Other]\nA=1\n[Desktop Entry]\nType=Application\nExec=/bin/true\n");
    writeRaw(user() + QStringLiteral("/commented.desktop"),
             "# a comment\n\n[Desktop Entry]\nType=Application\nExec=/bin/true\n");
    // The bytes e9 and ff are not valid UTF-8 here, in a key the comparison leaves out and in one
    // it includes.
    writeRaw(user() + QStringLiteral("/latin1.desktop"),
             "[Desktop Entry]\nType=Application\nName=\xe9t\xe9\nIcon=\xff\nExec=/bin/true\n");
    ASSERT_TRUE(QFile::link(QStringLiteral("nowhere.desktop"),
                            user() + QStringLiteral("/dangling.desktop")));
    // One file under two identifiers, quiet and alias.
    ASSERT_TRUE(QFile::link(user() + QStringLiteral("/quiet.desktop"),
                            user() + QStringLiteral("/alias.desktop")));
    // Not entries at all.
    entry(user(), QStringLiteral("readme.txt"));
    entry(user(), QStringLiteral("upper.DESKTOP"));
    entry(user(), QStringLiteral(".dotted.desktop"));

    // Taken once the whole tree is in place. The assertions that follow make sure GIO really read
    // it: an empty list would match an empty index and prove nothing.
    const std::map<QString, Seen> expected = giosList();
    // The tree is awkward enough that GIO itself drops and keeps some of everything.
    ASSERT_TRUE(expected.count(QStringLiteral("org.example.Plain")));
    ASSERT_TRUE(expected.count(QStringLiteral("vendor-deep-tool")));
    ASSERT_FALSE(expected.count(QStringLiteral("org.example.Gone")));
    ASSERT_FALSE(expected.count(QStringLiteral("garbage")));

    DesktopEntryIndex index;
    EXPECT_EQ(indexed(index, expected), expected);
}

TEST_F(DesktopEntryIndexTest, ARebuildSeesWhatChangedAsGioDoes) {
    const QString plain =
        entry(user(), QStringLiteral("plain.desktop"), {QStringLiteral("Icon=abcdef")});
    const QString hidden = entry(user(), QStringLiteral("later-hidden.desktop"));
    const QString removed = entry(user(), QStringLiteral("removed.desktop"));
    const QString masking = entry(user(), QStringLiteral("masking.desktop"));
    entry(first(), QStringLiteral("masking.desktop"));
    const QString system = entry(first(), QStringLiteral("system.desktop"));
    entry(user(), QStringLiteral("sub/inner.desktop"));

    DesktopEntryIndex index;
    // Atomic, so that the count holds whichever thread the handler is called on.
    std::atomic<int> reports = 0;
    index.setChangeHandler([&] { ++reports; });
    // Makes both sides read the tree before it changes; otherwise the comparisons below would test
    // a first build and not a renewed one.
    EXPECT_EQ(indexed(index, giosList()), giosList());

    entry(user(), QStringLiteral("later-hidden.desktop"), {QStringLiteral("Hidden=true")});
    QFile::remove(removed);
    // Uncovers the entry of the same name in first(), which has to appear in its place.
    QFile::remove(masking);
    entry(user(), QStringLiteral("added.desktop"), {QStringLiteral("Icon=new")});
    entry(user(), QStringLiteral("sub/inner.desktop"), {QStringLiteral("Icon=changed")});
    entry(first(), QStringLiteral("system.desktop"), {QStringLiteral("TryExec=/nonexistent/x")});
    // Rewritten in place with the same size and times: only the contents differ.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(plain).constData(), &before), 0);
    // ghijkl is as long as abcdef, which keeps the size the same.
    writeRaw(plain, "[Desktop Entry]\nType=Application\nName=N\nExec=/bin/true %U\nIcon=ghijkl\n");
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    // Sets back the access and modification times to the nanosecond. The change time cannot be set
    // this way and moves on.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(plain).constData(), times, 0), 0);

    // GIO reads its folders' contents again once it has reported the change.
    ASSERT_TRUE(test::waitUntil([&] { return reports > 0; }));
    const std::map<QString, Seen> expected = giosList();
    // Makes sure that GIO's list is the new one before it serves as the expected result.
    ASSERT_TRUE(expected.count(QStringLiteral("added")));
    ASSERT_EQ(expected.at(QStringLiteral("plain")).icon, QStringLiteral("ghijkl"));
    // Compared before any call to rebuild(): once a change is reported, lookups must already give
    // the new entries. The rebuild that follows finds nothing new and must not alter them.
    EXPECT_EQ(indexed(index, expected), expected);
    index.rebuild();
    EXPECT_EQ(indexed(index, expected), expected);
}

TEST_F(DesktopEntryIndexTest, NeitherWaitsNorLoopsOnHostileFiles) {
    entry(user(), QStringLiteral("fine.desktop"));
    // A pipe under an entry's name would block a reader for ever.
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(user() + QStringLiteral("/pipe.desktop")).constData(), 0600), 0);
    // Reading /dev/zero never comes to an end, so a reader that goes on until the end of the file
    // would not return.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), user() + QStringLiteral("/zero.desktop")));
    // A folder linked inside itself.
    entry(user(), QStringLiteral("loop/inner.desktop"));
    // Followed without a check, this gives loop-again-inner, loop-again-again-inner and so on; the
    // entry may be found only by its direct way, as loop-inner.
    ASSERT_TRUE(
        QFile::link(user() + QStringLiteral("/loop"), user() + QStringLiteral("/loop/again")));
    // Far larger than any real entry.
    QByteArray huge = "[Desktop Entry]\nType=Application\nExec=/bin/true\nComment=";
    huge.append(8 * 1024 * 1024, 'x');
    writeRaw(user() + QStringLiteral("/huge.desktop"), huge + '\n');

    DesktopEntryIndex index;
    EXPECT_TRUE(index.find(QStringLiteral("fine")));
    EXPECT_TRUE(index.find(QStringLiteral("loop-inner")));
    for (const char* gone : {"pipe", "zero", "huge", "loop-again-inner"}) {
        EXPECT_FALSE(index.find(QString::fromUtf8(gone))) << gone;
    }
    // Only fine and loop-inner: the size also rules out deeper names from the loop that are not
    // looked up above.
    EXPECT_EQ(index.size(), 2u);
}

TEST_F(DesktopEntryIndexTest, AnEntryThatCouldNotBeReadNowIsReadAgainAtTheNextBuild) {
    const QString path = entry(user(), QStringLiteral("later.desktop"));
    // Written long ago: a stamp that no longer changes would otherwise keep what was read.
    const struct timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), past), 0);
    entry(user(), QStringLiteral("fine.desktop"));

    // Optional, so that the failure can be ended by reset() while the index lives on.
    std::optional<test::ScopedFileFailures> failing;
    // In place before the index exists, so that the first build cannot read the file ahead of it.
    failing.emplace("/later.desktop", EMFILE, 0);
    DesktopEntryIndex index;
    // Found, so the failure touched the one file and not the whole build.
    EXPECT_TRUE(index.find(QStringLiteral("fine")));
    EXPECT_FALSE(index.find(QStringLiteral("later")));
    failing.reset();
    // The file has not changed since the failed attempt, so it is found only if the index did not
    // keep that failure as its answer for the file.
    index.rebuild();
    EXPECT_TRUE(index.find(QStringLiteral("later")));
}

TEST_F(DesktopEntryIndexTest, LookupsFromSeveralThreadsAtStartSeeTheWholeFirstBuild) {
    for (int i = 0; i < 50; ++i) {
        entry(user(), QStringLiteral("app%1.desktop").arg(i));
    }
    {
        // Made and gone before anyone looked.
        DesktopEntryIndex unused;
    }
    DesktopEntryIndex index;
    std::atomic<int> complete = 0;
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        // i is captured by value because the loop changes it while the threads run. The rest is
        // shared by reference, which holds because the threads are joined before any of it goes.
        readers.emplace_back([&, i] {
            // The readers look for app0, app10, app20 and app30. A reader let in during the build
            // would see fewer than 50 entries. The entries have no StartupWMClass, so App7 can
            // match only by the identifier, ignoring case.
            if (index.size() == 50 && index.find(QStringLiteral("app%1").arg(i * 10)) &&
                index.identifierForWindowClass({}, QStringLiteral("App7")) ==
                    QStringLiteral("app7")) {
                ++complete;
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(complete, 4);
}

}  // namespace
}  // namespace pellora
