/*
 * Exercises UsageTracker, which counts launches and uses of applications, pairs those launched in
 * one session, and keeps both tables in JSON files. A fake workspace reports launches and a fake
 * dispatcher moves time, so a session ends or a delayed save falls due when a test advances the
 * clock. The files are real: helpers here read them back on their own and compare them with the
 * tables in memory. The shared tracker and others made beside it work on one folder, and a save
 * adds a tracker's own changes to what the files hold by then. The last test does the same with a
 * second process.
 */
#include "shell/UsageTracker.h"

#include "fakes/FakeApplicationReader.h"
#include "fakes/FakeDispatch.h"
#include "fakes/FakeWorkspace.h"
#include "platform/FileLocations.h"
#include "support/InstalledApplications.h"
#include "support/QtPrinting.h"
#include "support/ScopedFileFailures.h"
#include "support/TestContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>

using Counts = pellora::UsageTracker::Counts;
using Cooccurrence = pellora::UsageTracker::Cooccurrence;

// Failure messages show the tables.
static void PrintTo(const Counts& table, std::ostream* os) {
    *os << QJsonDocument(QJsonObject::fromVariantHash([&] {
               // Going through a JSON object escapes quotes in identifiers and prints the keys
               // sorted, so two tables in a failure message can be compared by eye.
               QVariantHash hash;
               for (auto it = table.cbegin(); it != table.cend(); ++it) {
                   hash.insert(it.key(), qlonglong(it.value()));
               }
               return hash;
           }()))
               .toJson(QJsonDocument::Compact)
               .toStdString();
}
static void PrintTo(const Cooccurrence& table, std::ostream* os) {
    *os << '{';
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        *os << '"' << it.key().toStdString() << "\":";
        PrintTo(it.value(), os);
        *os << ' ';
    }
    *os << '}';
}

namespace pellora {
namespace {

using test::FakeApplicationReader;
using test::FakeDispatch;
using test::FakeWorkspace;

// In seconds, the unit that the dispatcher's advance takes.
constexpr double minute = 60.0;

// The files as any JSON reader sees them.
QJsonObject jsonObjectIn(const QString& path) {
    QFile file(path);
    // A file that is absent and one that holds no JSON object both come back empty. Tests that
    // have to tell these apart ask QFile::exists or look at the raw bytes.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

Counts countsIn(const QString& path) {
    Counts table;
    const QJsonObject object = jsonObjectIn(path);
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A value that is no whole number reads as 0 here instead of failing, so it shows up as a
        // wrong count in the comparison.
        table.insert(it.key(), it.value().toInteger());
    }
    return table;
}

Cooccurrence cooccurrenceIn(const QString& path) {
    Cooccurrence table;
    const QJsonObject object = jsonObjectIn(path);
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The row is made before its cells are read, so an empty row in the file stays visible and
        // would make a comparison fail.
        Counts& inner = table[it.key()];
        const QJsonObject row = it.value().toObject();
        for (auto cell = row.begin(); cell != row.end(); ++cell) {
            inner.insert(cell.key(), cell.value().toInteger());
        }
    }
    return table;
}

QByteArray bytesIn(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // Tests often write a file before any tracker exists, so the folder may still have to be made.
    // A failed ASSERT below leaves just this helper: the test is marked as failed but goes on
    // running.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        // No file in these tests is expected to have mode 0, so a failed stat can't pass for a
        // right answer. The mask below drops the file type and keeps the permission bits.
        return 0;
    }
    return info.st_mode & 07777;
}

// Workspace, dispatcher and application reader are fakes, while the file locations are those the
// test context provides, so saves go to real files under the test's home. The fakes must be in the
// registry before UsageTracker::shared() is first called. The registry owns them and the fixture
// holds references.
class UsageTrackerTest : public test::ContextTest {
protected:
    UsageTrackerTest()
        : workspace(static_cast<FakeWorkspace&>(
              services.install<platform::Workspace>(std::make_unique<FakeWorkspace>()))),
          dispatch(static_cast<FakeDispatch&>(
              services.install<platform::Dispatch>(std::make_unique<FakeDispatch>()))),
          reader(static_cast<FakeApplicationReader&>(services.install<platform::ApplicationReader>(
              std::make_unique<FakeApplicationReader>()))),
          locations(services.get<platform::FileLocations>()) {}

    // A tracker of its own, beside the shared one: another process's, as far as the files go.
    std::unique_ptr<UsageTracker> makeTracker(platform::Workspace& on) {
        // The dispatcher is common to every tracker made here, so one advance moves the timers of
        // them all. The workspace is a parameter, so that two trackers can be given launches of
        // their own.
        return std::make_unique<UsageTracker>(on, dispatch, locations, reader);
    }

    QString folder() const { return home.dataHome() + QStringLiteral("/Pellora"); }
    QString statsFile() const { return folder() + QStringLiteral("/usage-stats.json"); }
    QString cooccurrenceFile() const {
        return folder() + QStringLiteral("/usage-cooccurrence.json");
    }
    QStringList asideFiles(const QString& name) const {
        // A damaged file is set aside under its own name plus ".unreadable-" and a further suffix,
        // hence the pattern. Links to existing files are listed too, which the test of a linked
        // file needs.
        return QDir(folder()).entryList({name + QStringLiteral(".unreadable-*")}, QDir::Files);
    }
    // Each launch gets a new process id, from 101 up, so launching the same identifier twice looks
    // like two processes.
    void launch(const char* id) { workspace.launch(QString::fromUtf8(id), ++lastPid); }

    FakeWorkspace& workspace;
    FakeDispatch& dispatch;
    FakeApplicationReader& reader;
    const platform::FileLocations& locations;
    pid_t lastPid = 100;
};

TEST_F(UsageTrackerTest, ExcludedLaunchesCountForNothingWhileTheirUsesCount) {
    // Some entries are excluded by exact name and some by prefix, and the false cases mark the
    // edges: com.apple.WebKit.x is out, but com.apple.WebKit without the dot counts, and so does
    // com.apple.finder.helper, as finder is matched as a whole. Letter case matters, and a match
    // in the middle of an identifier is none.
    const struct {
        const char* id;
        bool excluded;
    } cases[] = {
        {"com.apple.systemuiserver", true},
        {"com.apple.dock", true},
        {"com.apple.WindowManager", true},
        {"com.apple.notificationcenterui", true},
        {"com.apple.Spotlight", true},
        {"com.apple.finder", true},
        {"com.apple.WebKit.x", true},
        {"com.apple.WebKit.WebContent", true},
        {"com.apple.security.agent", true},
        {"com.apple.accessibility.helper", true},
        // Exact and case-sensitive.
        {"com.apple.Finder", false},
        {"com.apple.finder.helper", false},
        {"com.apple.WebKit", false},
        {"com.apple.webkit.x", false},
        {"org.example.com.apple.dock", false},
        {"org.example.Editor", false},
    };
    UsageTracker& tracker = UsageTracker::shared();
    // A process without an identifier has nothing to be counted under, so it must be passed over
    // like the excluded ones.
    workspace.launch(std::nullopt, 99);
    for (const auto& c : cases) {
        if (c.excluded) {
            launch(c.id);
        }
    }
    EXPECT_TRUE(tracker.counts().isEmpty());
    EXPECT_EQ(dispatch.pendingTimedWork(), 0) << "no session, no save";

    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromUtf8(c.id);
        EXPECT_EQ(UsageTracker::isExcluded(id), c.excluded);
        // Installed, so that the ranking at the end has no reason but the exclusion to leave the
        // excluded ones out.
        workspace.install(id, QUrl::fromLocalFile(QStringLiteral("/apps/%1.desktop").arg(id)));
        launch(c.id);
        // An excluded application stands at 0 after its launch and at 1 after its use; the others
        // go from 1 to 2. The exclusion applies to launches, not to uses recorded explicitly.
        EXPECT_EQ(tracker.counts().value(id), c.excluded ? 0 : 1);
        tracker.recordUse(id);
        EXPECT_EQ(tracker.counts().value(id), c.excluded ? 1 : 2);
    }
    for (auto it = tracker.cooccurrence().cbegin(); it != tracker.cooccurrence().cend(); ++it) {
        EXPECT_FALSE(UsageTracker::isExcluded(it.key())) << it.key().toStdString();
        for (const QString& other : it.value().keys()) {
            EXPECT_FALSE(UsageTracker::isExcluded(other)) << other.toStdString();
        }
    }
    // 100 is more than the 16 identifiers of the table, so none is missing merely because the list
    // was cut. The excluded ones do have a count of 1 by now and must be filtered out of the
    // ranking.
    for (const AppItem& item : tracker.topApps(100)) {
        EXPECT_FALSE(UsageTracker::isExcluded(item.bundleID)) << item.bundleID.toStdString();
    }
}

TEST_F(UsageTrackerTest, ThreeLaunchesInASessionPairEveryTwoAndALaunchHalfAnHourLaterNone) {
    UsageTracker& tracker = UsageTracker::shared();
    launch("org.example.a");
    dispatch.advance(10 * minute);
    launch("org.example.b");
    dispatch.advance(10 * minute);
    launch("org.example.c");
    // Pairs are kept in both directions, so a with b stands in the row of a and in the row of b.
    // The launch of c pairs with both earlier ones, not just with the last.
    const Cooccurrence session = {
        {"org.example.a", {{"org.example.b", 1}, {"org.example.c", 1}}},
        {"org.example.b", {{"org.example.a", 1}, {"org.example.c", 1}}},
        {"org.example.c", {{"org.example.a", 1}, {"org.example.b", 1}}},
    };
    EXPECT_EQ(tracker.cooccurrence(), session);

    // Counted from the launch of c, the last one, this is a minute past the half hour, so the
    // session is over and d finds nobody to pair with. The time also covers the delayed save,
    // which is why the file can be compared as well.
    dispatch.advance(31 * minute);
    launch("org.example.d");
    EXPECT_EQ(tracker.cooccurrence(), session);
    EXPECT_EQ(cooccurrenceIn(cooccurrenceFile()), session);
    // The new session holds d alone.
    launch("org.example.e");
    EXPECT_EQ(tracker.cooccurrence().value("org.example.d"), (Counts{{"org.example.e", 1}}));
    EXPECT_EQ(tracker.cooccurrence().value("org.example.a"), session.value("org.example.a"));
}

TEST_F(UsageTrackerTest, EachLaunchRestartsTheSessionAndARepeatedLaunchPairsAgain) {
    UsageTracker& tracker = UsageTracker::shared();
    launch("org.example.a");
    // The second launch at 29 minutes starts the window anew, so the third at 58 is still in the
    // session. Were the window counted from the first launch, it would have closed at 30.
    dispatch.advance(29 * minute);
    launch("org.example.b");
    dispatch.advance(29 * minute);  // 58 minutes after the first launch
    launch("org.example.a");
    // The launch of b makes the first pair and the second launch of a makes another, hence 2 in
    // both directions. The application isn't paired with itself.
    const Cooccurrence twice = {
        {"org.example.a", {{"org.example.b", 2}}},
        {"org.example.b", {{"org.example.a", 2}}},
    };
    EXPECT_EQ(tracker.cooccurrence(), twice);
    // Ten seconds are enough for both delayed saves to run, so what is still pending can only be
    // session timers.
    dispatch.advance(10);
    EXPECT_EQ(dispatch.pendingTimedWork(), 1) << "one session timer, the earlier ones called off";

    // With the ten seconds above this makes exactly one window since the last launch, and the
    // session must be closed at that moment. The launch of c then starts a new one and adds no
    // pair.
    dispatch.advance(UsageTracker::sessionWindow - 10);
    EXPECT_EQ(dispatch.pendingTimedWork(), 0);
    launch("org.example.c");
    EXPECT_EQ(tracker.cooccurrence(), twice);
    EXPECT_EQ(tracker.counts(),
              (Counts{{"org.example.a", 2}, {"org.example.b", 1}, {"org.example.c", 1}}));
}

TEST_F(UsageTrackerTest, ABurstIsWrittenOnceTwoSecondsAfterItsLastChangeAndPairsAfterFive) {
    UsageTracker& tracker = UsageTracker::shared();
    // Launches and uses by turns, 0.1 s apart: the last launch at 0.8 s, the last use at 0.9 s.
    Counts expected;
    for (int i = 0; i < 10; ++i) {
        const QString id = QStringLiteral("org.example.app%1").arg(i);
        if (i % 2 == 0) {
            workspace.launch(id, 200 + i);
        } else {
            tracker.recordUse(id);
        }
        expected.insert(id, 1);
        if (i < 9) {
            dispatch.advance(0.1);
        }
    }
    // Each change puts the save off again, so it is due at 0.9 + 2 = 2.9 s. The file must not
    // exist at 2.89 s and must at 2.9.
    dispatch.advance(UsageTracker::countsSaveDelay - 0.01);
    EXPECT_FALSE(QFile::exists(statsFile()));
    dispatch.advance(0.01);
    EXPECT_EQ(countsIn(statsFile()), expected);
    EXPECT_FALSE(QFile::exists(cooccurrenceFile()));

    // With the file gone, a second write would bring it back, which the last check of this test
    // looks for.
    ASSERT_TRUE(QFile::remove(statsFile()));
    // The pairs wait for the last launch, not the last use. That launch was at 0.8 s, so their
    // save is due at 5.8. The clock stands at 2.9, which is 2.1 s after it: 5 - 2.1 - 0.01 = 2.89
    // leads to 5.79 s, and the final 0.01 to the moment itself.
    const double sinceLastLaunch = 0.1 + UsageTracker::countsSaveDelay;
    dispatch.advance(UsageTracker::cooccurrenceSaveDelay - sinceLastLaunch - 0.01);
    EXPECT_FALSE(QFile::exists(cooccurrenceFile()));
    dispatch.advance(0.01);
    // Five applications were launched, numbers 0, 2, 4, 6 and 8, so app0 has four partners. The
    // five that were merely used are in no pair.
    EXPECT_EQ(cooccurrenceIn(cooccurrenceFile()).value("org.example.app0").size(), 4);
    EXPECT_EQ(cooccurrenceIn(cooccurrenceFile()), tracker.cooccurrence());

    dispatch.advance(60);
    EXPECT_FALSE(QFile::exists(statsFile())) << "written a second time";
}

TEST_F(UsageTrackerTest, TopAppsAreTheMostUsedInstalledOnesWithTiesInIdentifierOrder) {
    // Written in an order of its own, so the tie among app03..app05 is not the file's order.
    writeFile(statsFile(), R"({"org.example.gone":1000,"com.apple.finder":900,
        "com.apple.WebKit.Networking":800,"org.example.app05":30,"org.example.app01":50,
        "org.example.app03":30,"org.example.app12":2,"org.example.app02":40,"org.example.app04":30,
        "org.example.app06":20,"org.example.app07":19,"org.example.app08":18,
        "org.example.app09":17,"org.example.app10":16,"org.example.app11":15})");
    // These two rank right behind the first by count and are installed, so the exclusion alone can
    // keep them out. org.example.gone has the highest count but is left uninstalled.
    for (const char* id : {"com.apple.finder", "com.apple.WebKit.Networking"}) {
        workspace.install(QString::fromUtf8(id), QUrl::fromLocalFile(QStringLiteral("/apps/x")));
    }
    QList<AppItem> expected;
    for (int i = 1; i <= 12; ++i) {
        const QString id = QStringLiteral("org.example.app%1").arg(i, 2, 10, QLatin1Char('0'));
        QUrl url = QUrl::fromLocalFile(QStringLiteral("/apps/%1.desktop").arg(id));
        QString name = QStringLiteral("Application %1").arg(i);
        // For this one the reader is given nothing. Its URL ends in a slash, so the name has to
        // come from the last folder, without ".app".
        if (i == 2) {
            // A bundle the reader cannot read: its folder's name.
            url = QUrl::fromLocalFile(QStringLiteral("/home/u/Applications/Second Tool.app/"));
            name = QStringLiteral("Second Tool");
        } else if (i == 6) {
            // A name that is no text: the file's name without its extension.
            reader.add(url, {id, std::nullopt, platform::PropertyList(42)});
            name = id;
        } else {
            reader.add(url, {id, std::nullopt, platform::PropertyList(name)});
        }
        workspace.install(id, url);
        expected.append({name, id});
    }
    UsageTracker& tracker = UsageTracker::shared();
    // Twelve numbered applications, the two excluded ones and the one that is gone: loading drops
    // none of them. They are filtered when the ranking is asked for.
    EXPECT_EQ(tracker.counts().size(), 15);

    // The tie at 30 comes out as app03, app04, app05, though the file lists them as 05, 03, 04.
    // Asking for 50 gives the twelve there are, and asking for 0 gives none.
    EXPECT_EQ(tracker.topApps(10), expected.mid(0, 10));
    EXPECT_EQ(tracker.topApps(3), expected.mid(0, 3));
    EXPECT_EQ(tracker.topApps(50), expected);
    EXPECT_TRUE(tracker.topApps(0).isEmpty());
    // Finder has the second highest count, yet the workspace is not asked about it once: the
    // exclusion comes before the lookup.
    EXPECT_EQ(workspace.lookupCount(QStringLiteral("com.apple.finder")), 0);
}

TEST_F(UsageTrackerTest, ADamagedFileReadsAsEmptyIsMovedAsideAndTheTableOfTheProcessTakesItsPlace) {
    // One bad value makes the whole file count as damaged; nothing is rescued from it. 1e2 is a
    // whole number in value but not in its notation, and 9223372036854775808 is one more than a
    // signed 64-bit integer holds. In the last case a good row doesn't save the table from the bad
    // one beside it.
    const struct {
        const char* name;
        bool cooccurrence;
        QByteArray contents;
    } cases[] = {
        {"a real number", false, R"({"org.example.a":1.5})"},
        {"an exponent", false, R"({"org.example.a":1e2})"},
        {"text", false, R"({"org.example.a":"1"})"},
        {"beyond 64 bits", false, R"({"org.example.a":9223372036854775808})"},
        {"null", false, R"({"org.example.a":null})"},
        {"a list", false, R"(["org.example.a"])"},
        {"trailing text", false, R"({"org.example.a":1} x)"},
        {"cut short", false, R"({"org.example.a":1)"},
        {"nested", false, R"({"org.example.a":{"org.example.b":1}})"},
        {"not UTF-8", false, "{\"org.example.\xff\":1}"},
        {"a pair of a real number", true, R"({"org.example.a":{"org.example.b":1.5}})"},
        {"a flat table", true, R"({"org.example.a":1})"},
        {"one row not a table", true, R"({"org.example.a":{"org.example.b":1},"x":[]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the case before left, files set aside included, since each case expects to
        // find exactly one such file.
        QDir(folder()).removeRecursively();
        const QString damaged = c.cooccurrence ? cooccurrenceFile() : statsFile();
        writeFile(damaged, c.contents);
        auto tracker = makeTracker(workspace);
        EXPECT_TRUE(c.cooccurrence ? tracker->cooccurrence().isEmpty()
                                   : tracker->counts().isEmpty());
        // Reading alone leaves the damaged file where it is; moving it belongs to the save that
        // puts a new one in its place.
        EXPECT_TRUE(asideFiles(QFileInfo(damaged).fileName()).isEmpty()) << "moved before a save";

        // Two launches change both tables, so the save below has something to write to both files,
        // whichever of them was damaged.
        tracker->handleAppLaunch(
            std::make_shared<test::FakeRunningApplication>("org.example.a", 1));
        tracker->handleAppLaunch(
            std::make_shared<test::FakeRunningApplication>("org.example.c", 2));
        ASSERT_TRUE(tracker->synchronize());
        const QStringList aside = asideFiles(QFileInfo(damaged).fileName());
        ASSERT_EQ(aside.size(), 1);
        // The damaged contents are kept byte for byte, while the new files hold what this process
        // counted and nothing from the old.
        EXPECT_EQ(bytesIn(folder() + QLatin1Char('/') + aside[0]), c.contents);
        EXPECT_EQ(countsIn(statsFile()), (Counts{{"org.example.a", 1}, {"org.example.c", 1}}));
        EXPECT_EQ(cooccurrenceIn(cooccurrenceFile()),
                  (Cooccurrence{{"org.example.a", {{"org.example.c", 1}}},
                                {"org.example.c", {{"org.example.a", 1}}}}));
        tracker.reset();
    }
}

TEST_F(UsageTrackerTest, AFileDamagedAfterItWasReadIsReplacedByEverythingTheProcessHolds) {
    writeFile(statsFile(), R"({"org.example.a":3})");
    UsageTracker& tracker = UsageTracker::shared();
    // Cut off after the tracker has loaded a with 3, so memory now knows more than the file.
    writeFile(statsFile(), "{\"org.example.a\":");
    tracker.recordUse(QStringLiteral("org.example.b"));
    ASSERT_TRUE(tracker.synchronize());
    EXPECT_EQ(asideFiles(QStringLiteral("usage-stats.json")).size(), 1);
    // A save normally adds its own changes to the file's counts. Here the file gives nothing to
    // add to, so writing the change alone would lose the 3; the whole table held in memory is
    // written instead.
    EXPECT_EQ(countsIn(statsFile()), (Counts{{"org.example.a", 3}, {"org.example.b", 1}}));
}

TEST_F(UsageTrackerTest, ALinkInPlaceOfAFileIsSetAsideNeverFollowed) {
    const QString elsewhere = home.path(QStringLiteral("elsewhere.json"));
    writeFile(elsewhere, R"({"org.example.a":7})");
    QDir().mkpath(folder());
    ASSERT_TRUE(QFile::link(elsewhere, statsFile()));
    UsageTracker& tracker = UsageTracker::shared();
    // The file behind the link is a good table with a count of 7, so an empty result shows that
    // the link wasn't followed when reading.
    EXPECT_TRUE(tracker.counts().isEmpty());
    tracker.recordUse(QStringLiteral("org.example.b"));
    ASSERT_TRUE(tracker.synchronize());
    // The save leaves the link's target alone, puts a regular file in the link's place and sets
    // the link itself aside, not a copy of what it points to.
    EXPECT_EQ(bytesIn(elsewhere), R"({"org.example.a":7})");
    EXPECT_FALSE(QFileInfo(statsFile()).isSymLink());
    EXPECT_EQ(countsIn(statsFile()), (Counts{{"org.example.b", 1}}));
    const QStringList aside = asideFiles(QStringLiteral("usage-stats.json"));
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(QFileInfo(folder() + QLatin1Char('/') + aside[0]).isSymLink());
}

TEST_F(UsageTrackerTest, ChangesASaveCouldNotWriteAreKeptForTheNextOne) {
    UsageTracker& tracker = UsageTracker::shared();
    // Nothing can lock a folder.
    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/usage.lock")));
    launch("org.example.a");
    launch("org.example.b");
    // Long enough for both delayed saves to come due and fail. The counts in memory must come
    // through this unchanged.
    dispatch.advance(UsageTracker::cooccurrenceSaveDelay);
    EXPECT_FALSE(QFile::exists(statsFile()));
    EXPECT_FALSE(tracker.synchronize());
    EXPECT_EQ(tracker.counts(), (Counts{{"org.example.a", 1}, {"org.example.b", 1}}));

    ASSERT_TRUE(QDir(folder()).rmdir(QStringLiteral("usage.lock")));
    // The file gets a count from elsewhere while the tracker still holds its unsaved launches.
    // Those are kept as differences: 5 + 1 = 6 for a, where writing the table in memory would give
    // 1.
    writeFile(statsFile(), R"({"org.example.a":5})");
    // No save is due any more; quitting still writes what is held.
    EXPECT_EQ(dispatch.pendingTimedWork(), 1);
    // Invoked by name, the signal runs the tracker's quit handler without ending the test program.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    EXPECT_EQ(countsIn(statsFile()), (Counts{{"org.example.a", 6}, {"org.example.b", 1}}));
    EXPECT_EQ(cooccurrenceIn(cooccurrenceFile()).value("org.example.a"),
              (Counts{{"org.example.b", 1}}));
}

TEST_F(UsageTrackerTest, AFileThatCannotBeReadJustNowIsNeitherSetAsideNorWrittenOver) {
    writeFile(statsFile(), R"({"org.example.a":5})");
    UsageTracker& tracker = UsageTracker::shared();
    {
        // An input error says nothing about the contents, so it must not be treated as damage. The
        // save fails and leaves the file alone; had it gone on with an empty table, the stored 5
        // would be lost.
        test::ScopedFileFailures failing("usage-stats.json", EIO, 0);
        tracker.recordUse(QStringLiteral("org.example.a"));
        EXPECT_FALSE(tracker.synchronize());
    }
    EXPECT_EQ(countsIn(statsFile()), (Counts{{"org.example.a", 5}}));
    EXPECT_TRUE(asideFiles(QStringLiteral("usage-stats.json")).isEmpty());

    // The error ended with the scope above. The change was kept, so this save brings 5 + 1 = 6.
    EXPECT_TRUE(tracker.synchronize());
    EXPECT_EQ(countsIn(statsFile()), (Counts{{"org.example.a", 6}}));
    EXPECT_TRUE(asideFiles(QStringLiteral("usage-stats.json")).isEmpty());
}

TEST_F(UsageTrackerTest, BothFilesAndTheLockArePrivateToTheUser) {
    writeFile(statsFile(), R"({"org.example.a":1})");
    writeFile(cooccurrenceFile(), "{}");
    ::chmod(QFile::encodeName(statsFile()).constData(), 0644);
    ::chmod(QFile::encodeName(cooccurrenceFile()).constData(), 0644);
    ASSERT_EQ(modeOf(statsFile()), 0644);
    UsageTracker::shared();
    launch("org.example.a");
    launch("org.example.b");
    dispatch.advance(UsageTracker::cooccurrenceSaveDelay);
    // 2 for a is the stored 1 plus the launch, so the files whose modes are checked next are ones
    // the tracker has read and written again.
    EXPECT_EQ(countsIn(statsFile()), (Counts{{"org.example.a", 2}, {"org.example.b", 1}}));
    EXPECT_EQ(modeOf(statsFile()), 0600);
    EXPECT_EQ(modeOf(cooccurrenceFile()), 0600);
    EXPECT_EQ(modeOf(folder() + QStringLiteral("/usage.lock")), 0600);
}

TEST_F(UsageTrackerTest, PendingSavesRunWhenTheProgramQuitsAndWhenTheTrackerGoes) {
    UsageTracker& tracker = UsageTracker::shared();
    launch("org.example.a");
    launch("org.example.b");
    // No time has passed since the launches, so both saves are still waiting. Quitting has to run
    // them at once and call off their timers, which leaves the session's alone pending.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    EXPECT_EQ(countsIn(statsFile()), tracker.counts());
    EXPECT_EQ(cooccurrenceIn(cooccurrenceFile()), tracker.cooccurrence());
    EXPECT_EQ(tracker.cooccurrence().size(), 2);
    EXPECT_EQ(dispatch.pendingTimedWork(), 1) << "only the session is left";

    auto other = makeTracker(workspace);
    other->recordUse(QStringLiteral("org.example.c"));
    // Destroying a tracker saves too. It adds its one use to the counts of the shared tracker
    // already in the file, so all three identifiers are there.
    other.reset();
    EXPECT_EQ(countsIn(statsFile()),
              (Counts{{"org.example.a", 1}, {"org.example.b", 1}, {"org.example.c", 1}}));
}

TEST_F(UsageTrackerTest, TwoTrackersOnOneFolderAddUpTheirCounts) {
    // A workspace each, so that a launch is heard by one tracker and not by both; otherwise the
    // sums below would be doubled.
    FakeWorkspace firstWorkspace;
    FakeWorkspace secondWorkspace;
    auto first = makeTracker(firstWorkspace);
    auto second = makeTracker(secondWorkspace);
    QSignalSpy firstPublished(first.get(), &UsageTracker::countsChanged);

    firstWorkspace.launch(QStringLiteral("org.example.a"), 1);
    firstWorkspace.launch(QStringLiteral("org.example.b"), 2);
    first->recordUse(QStringLiteral("org.example.a"));
    secondWorkspace.launch(QStringLiteral("org.example.a"), 3);
    secondWorkspace.launch(QStringLiteral("org.example.b"), 4);
    secondWorkspace.launch(QStringLiteral("org.example.c"), 5);
    dispatch.advance(UsageTracker::cooccurrenceSaveDelay);

    // The first tracker brings 2 for a, a launch and a use, and 1 for b; the second brings 1 for
    // each of a, b and c. Together that is 3, 2 and 1. The pair of a and b occurred in both
    // sessions, the pairs with c in the second alone.
    const Counts counts = {{"org.example.a", 3}, {"org.example.b", 2}, {"org.example.c", 1}};
    const Cooccurrence pairs = {
        {"org.example.a", {{"org.example.b", 2}, {"org.example.c", 1}}},
        {"org.example.b", {{"org.example.a", 2}, {"org.example.c", 1}}},
        {"org.example.c", {{"org.example.a", 1}, {"org.example.b", 1}}},
    };
    EXPECT_EQ(countsIn(statsFile()), counts);
    EXPECT_EQ(cooccurrenceIn(cooccurrenceFile()), pairs);
    // The later saver adopted the sum; the earlier one learns it at its next save.
    EXPECT_EQ(second->counts(), counts);
    EXPECT_EQ(second->cooccurrence(), pairs);
    EXPECT_EQ(first->counts(), (Counts{{"org.example.a", 2}, {"org.example.b", 1}}));

    // Forgets the signals of the changes so far, so that the count below covers this one use and
    // its save.
    firstPublished.clear();
    first->recordUse(QStringLiteral("org.example.d"));
    ASSERT_TRUE(first->synchronize());
    Counts withD = counts;
    withD.insert(QStringLiteral("org.example.d"), 1);
    EXPECT_EQ(first->counts(), withD);
    EXPECT_EQ(firstPublished.count(), 2) << "the use, then the adopted sum";
    EXPECT_EQ(countsIn(statsFile()), withD);

    // A tracker made now starts from both files.
    auto third = makeTracker(workspace);
    EXPECT_EQ(third->counts(), withD);
    EXPECT_EQ(third->cooccurrence(), pairs);
}

TEST_F(UsageTrackerTest, ACountAtTheLargestIntegerStaysThere) {
    // The first count is the largest signed 64-bit integer, so one more use must leave it there
    // rather than wrap round to a negative number. A negative count is no damage: -3 is loaded and
    // becomes -2.
    writeFile(statsFile(), R"({"org.example.a":9223372036854775807,"org.example.b":-3})");
    UsageTracker& tracker = UsageTracker::shared();
    tracker.recordUse(QStringLiteral("org.example.a"));
    tracker.recordUse(QStringLiteral("org.example.b"));
    EXPECT_EQ(tracker.counts().value("org.example.a"), std::numeric_limits<std::int64_t>::max());
    ASSERT_TRUE(tracker.synchronize());
    // Checks the digits in the file itself, since a number that went through a double on the way
    // would come out rounded.
    EXPECT_EQ(bytesIn(statsFile()).contains("\"org.example.a\":9223372036854775807"), true);
    EXPECT_EQ(countsIn(statsFile()).value("org.example.b"), -2);
}

TEST_F(UsageTrackerTest, IdentifiersOfAnyTextSurviveTheFiles) {
    // Quotes and a backslash need escaping in JSON, and the last character takes two UTF-16 units,
    // so each step of writing and reading has to keep them together.
    const QString id = QStringLiteral("org.example.\"quoted\"\\ ünïcode ✓ \U0001F600");
    UsageTracker::shared().recordUse(id);
    ASSERT_TRUE(UsageTracker::shared().synchronize());
    auto again = makeTracker(workspace);
    EXPECT_EQ(again->counts(), (Counts{{id, 1}}));
}

TEST_F(UsageTrackerTest, AnotherProcessSavingAtTheSameTimeLosesNoCount) {
    constexpr int rounds = 200;
    UsageTracker& tracker = UsageTracker::shared();
    QProcess child;
    // Passes the child's error output through to the test's own, while its standard output stays
    // readable here for the "ready" line.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(test::testProgram(QStringLiteral("usage-writer")),
                {QStringLiteral("org.example.first"), QStringLiteral("org.example.second"),
                 QString::number(rounds)});
    // Bounds for a child that hangs, not a measure of speed.
    ASSERT_TRUE(child.waitForReadyRead(60000));
    // Waiting for this line keeps the child's start-up out of the race, so that the two processes
    // save during the same stretch of time.
    ASSERT_EQ(child.readLine().trimmed(), "ready");

    // Launched once and then left in the session. The fake clock stands still, so the session
    // stays open and each later launch of the second application pairs with this one.
    launch("org.example.first");
    ASSERT_TRUE(tracker.synchronize());
    for (int i = 0; i < rounds; ++i) {
        launch("org.example.second");
        // Saving after each launch gives 200 rounds of taking the lock, reading, adding and
        // writing, each a chance to lose a count if the other process could write in between.
        ASSERT_TRUE(tracker.synchronize());
    }
    ASSERT_TRUE(child.waitForFinished(120000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0);

    const Counts counts = countsIn(statsFile());
    // One launch of the first application in each process makes 2, and 200 of the second in each
    // make 400. The pairs come to 400 as well, one for each launch of the second.
    EXPECT_EQ(counts.value("org.example.first"), 2);
    EXPECT_EQ(counts.value("org.example.second"), 2 * rounds);
    const Cooccurrence pairs = cooccurrenceIn(cooccurrenceFile());
    EXPECT_EQ(pairs.value("org.example.first"), (Counts{{"org.example.second", 2 * rounds}}));
    EXPECT_EQ(pairs.value("org.example.second"), (Counts{{"org.example.first", 2 * rounds}}));
    // A file set aside would mean that one process had read what the other had only half written.
    EXPECT_TRUE(asideFiles(QStringLiteral("usage-stats.json")).isEmpty());
    EXPECT_TRUE(asideFiles(QStringLiteral("usage-cooccurrence.json")).isEmpty());
}

}  // namespace
}  // namespace pellora
