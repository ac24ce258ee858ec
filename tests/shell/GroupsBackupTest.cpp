/*
 * Puts the backup of app groups through export, decoding and import against a store and fake
 * services held in a test context. The fixture seeds two groups on digits 1 and 2, and the tests
 * then encode the store to JSON, decode bytes, or apply a backup in Replace or Merge mode and look
 * at the store afterwards. Steps on standalone copies and changes of the store's groups go into
 * one shared journal, so their relative order can be compared. Tests that compare the journal run
 * the fake main queue first.
 */
#include "shell/GroupsBackup.h"

#include "fakes/FakeAlerts.h"
#include "fakes/FakeDispatch.h"
#include "fakes/FakeFileDialogs.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "shell/StandaloneService.h"
#include "store/PopupSettings.h"
#include "store/SharedDefaults.h"
#include "store/UuidText.h"
#include "support/QtPrinting.h"
#include "support/TestContext.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pellora {
namespace {

using test::FakeAlerts;
using test::FakeFileDialogs;

// Records what the backup asks of the standalone copies, in one journal with the store's
// assignments, so the order of the steps shows.
class JournalingStandalone : public StandaloneService {
public:
    // Holds a reference, so entries land in the fixture's own list between those that the
    // groupsChanged handler adds.
    explicit JournalingStandalone(QStringList& journal) : journal_(journal) {}

    // Only noted: the base class is not called, so no agent is stopped. The same holds for
    // removeAgentBundle and refreshStaleAgents.
    void forceTerminateAgent(const AppGroup& group) override {
        journal_.append(QStringLiteral("terminate ") + group.name);
    }
    void removeAgentBundle(const AppGroup& group) override {
        journal_.append(QStringLiteral("remove ") + group.name);
    }
    // Notes first, then lets the base class do the work. The order matters: the base call changes
    // the store, so its "groups ..." entry has to follow the "flag ..." entry.
    void setStandalone(const AppGroup& group, bool standalone) override {
        journal_.append(QStringLiteral("flag ") + group.name + (standalone ? " on" : " off"));
        StandaloneService::setStandalone(group, standalone);
    }
    void refreshStaleAgents() override { journal_.append(QStringLiteral("refresh")); }

private:
    QStringList& journal_;
};

// Fixed ids let a test rebuild the same group later and compare it. The fixture seeds idA and idB;
// idC stands for a group the store doesn't know until a test adds it.
const QUuid idA = *uuidFromString(u"AAAAAAAA-0000-0000-0000-000000000001");
const QUuid idB = *uuidFromString(u"BBBBBBBB-0000-0000-0000-000000000002");
const QUuid idC = *uuidFromString(u"CCCCCCCC-0000-0000-0000-000000000003");

// Builds a group with a single app, Mail, and then overwrites the id so that it is predictable.
// The export test relies on that app when it looks for "bundleID" and "Mail" in the JSON.
AppGroup group(const QUuid& id, const char* name, bool standalone = false) {
    AppGroup g = AppGroup::created(QString::fromUtf8(name), QStringLiteral("⭐"),
                                   {{QStringLiteral("Mail"), QStringLiteral("org.example.Mail")}});
    g.id = id;
    g.isStandalone = standalone;
    return g;
}

// Leaves all the other preferences unset, so a test sees the effect of the theme alone.
GroupsBackup::Preferences themeOnly(const char* theme) {
    GroupsBackup::Preferences preferences;
    preferences.panelTheme = QString::fromLatin1(theme);
    return preferences;
}

class GroupsBackupTest : public test::ContextTest {
protected:
    // The fakes go in before the store is first touched. install() hands back the interface, so
    // each is cast to its fake type to let tests queue answers and run queued work.
    GroupsBackupTest() {
        dispatch = &static_cast<test::FakeDispatch&>(
            services.install<platform::Dispatch>(std::make_unique<test::FakeDispatch>()));
        alerts =
            &static_cast<FakeAlerts&>(services.install<Alerts>(std::make_unique<FakeAlerts>()));
        dialogs = &static_cast<FakeFileDialogs&>(
            services.install<FileDialogs>(std::make_unique<FakeFileDialogs>()));
        services.install<StandaloneService>(std::make_unique<JournalingStandalone>(journal));
        // What the program registers at start.
        PopupSettings::shared();
        // A registered default counts as a value for the export: glassyStyle appears among the
        // exported preferences although no test step sets it before that.
        sharedDefaults().registerDefaults({{keys::glassyStyle, platform::PropertyList(true)}});
        // Writes the names in store order at the moment of the signal, for example "groups
        // Work,Play". A step that changes the groups twice therefore leaves two entries.
        QObject::connect(&store(), &ConfigManager::groupsChanged, [this] {
            QStringList names;
            for (const AppGroup& g : store().groups()) {
                names.append(g.name);
            }
            journal.append(QStringLiteral("groups ") + names.join(QLatin1Char(',')));
        });
        store().setGroups({group(idA, "Work"), group(idB, "Play", true)});
        store().setGroupShortcuts({{1, idA}, {2, idB}});
        // Drops what the seeding above noted, so a test can expect an empty journal when nothing
        // happened.
        journal.clear();
    }

    // GroupsBackup reads and changes this same shared store, so results are checked here.
    static ConfigManager& store() { return ConfigManager::shared(); }

    // The QFile closes when the function returns, so the bytes are on disk before the caller
    // imports the path. EXPECT_TRUE is used because ASSERT_TRUE can't stand in a function that
    // returns a value.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = home.root() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // These three are borrowed: the services container owns the fakes, and the pointers must not
    // be deleted.
    test::FakeDispatch* dispatch = nullptr;
    FakeAlerts* alerts = nullptr;
    FakeFileDialogs* dialogs = nullptr;
    QStringList journal;
};

TEST_F(GroupsBackupTest, TheExportedDocumentListsEverythingWithSortedKeys) {
    // With no shortcuts the member is still written, as an empty object; the raw text is checked
    // for that below.
    store().setGroupShortcuts({});
    // The largest signed 64-bit number. A double would round it to 9223372036854775808, so finding
    // the exact digits in the raw JSON shows that the value did not pass through one.
    sharedDefaults().set(keys::popupColumns, 9223372036854775807LL);
    // The 250 milliseconds are there to be lost: the text ends in "09:30:00Z", and decoding gives
    // 9:30 exactly.
    const QDateTime now(QDate(2025, 1, 31), QTime(9, 30, 0, 250), Qt::UTC);
    const QByteArray json = GroupsBackup::current(now).encode();

    const QJsonObject object = QJsonDocument::fromJson(json).object();
    // QJsonObject returns its keys sorted whatever their order in the text, so this proves which
    // keys exist. The order in the file is checked further down on the raw bytes. There is no
    // appVersion, as the bundle has none here.
    EXPECT_EQ(object.keys(),
              (QStringList{"exportedAt", "formatVersion", "groups", "preferences", "shortcuts"}));
    EXPECT_EQ(object.value("exportedAt").toString(), QStringLiteral("2025-01-31T09:30:00Z"));
    EXPECT_EQ(object.value("formatVersion").toInt(), 1);
    EXPECT_TRUE(object.value("shortcuts").toObject().isEmpty());
    EXPECT_TRUE(json.contains("\"shortcuts\": {}"));
    EXPECT_EQ(object.value("preferences").toObject().keys(),
              (QStringList{"glassyStyle", "popupColumns", "popupShowsTitles"}));
    EXPECT_TRUE(json.contains("\"popupColumns\": 9223372036854775807"));
    // Pretty: one member per line, the groups' own keys in order.
    EXPECT_TRUE(json.contains("\n  \"groups\": [\n    {\n      \"apps\": ["));
    EXPECT_LT(json.indexOf("\"emoji\""), json.indexOf("\"iconFill\""));
    // Searches for the name together with its value, because a group has a "name" key of its own
    // besides the app's.
    EXPECT_LT(json.indexOf("\"bundleID\""), json.indexOf("\"name\": \"Mail\""));

    const std::optional<GroupsBackup> back = GroupsBackup::decode(json);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->groups, store().groups());
    EXPECT_EQ(back->exportedAt, QDateTime(QDate(2025, 1, 31), QTime(9, 30), Qt::UTC));
    EXPECT_EQ(back->preferences->popupColumns, 9223372036854775807LL);
}

TEST_F(GroupsBackupTest, TheBundlesShortVersionIsWrittenWhenItHasOne) {
    // Without a short version in the main bundle the field stays unset.
    EXPECT_FALSE(GroupsBackup::current(QDateTime::currentDateTimeUtc()).appVersion);
    platform::PropertyList::Dictionary info{
        {QStringLiteral("CFBundleShortVersionString"), platform::PropertyList("2.4")}};
    // Replaces the main bundle in the context, so the next current() call sees the version.
    services.install<platform::MainBundle>(std::make_unique<platform::MainBundle>(
        platform::Bundle(home.root() + QStringLiteral("/Pellora.app"), info)));
    const QByteArray json = GroupsBackup::current(QDateTime::currentDateTimeUtc()).encode();
    // Keys are sorted, so "appVersion" comes ahead of "exportedAt" and must open the document.
    EXPECT_TRUE(json.startsWith("{\n  \"appVersion\": \"2.4\",\n"));
}

// What reads as a backup, and what does not.
TEST_F(GroupsBackupTest, DecodingIsStrictAboutTypesAndDates) {
    // These four members are enough for a group to decode. The cases build on it, so a refusal
    // comes from what the case adds or changes.
    const QByteArray groupA = QByteArray(R"({"id":"AAAAAAAA-0000-0000-0000-000000000001",)"
                                         R"("name":"Work","emoji":"x","apps":[]})");
    // Puts the members straight after the groups array, so they must be empty or start with a
    // comma: ,"formatVersion":99 gives {"groups":[...],"formatVersion":99}.
    auto object = [&](const QByteArray& members) {
        return QByteArray("{\"groups\":[") + groupA + "]" + members + "}";
    };
    // The table fixes several rules. A null optional member reads as absent, but null groups are
    // refused. An unknown preference is skipped, while a known one of the wrong type spoils the
    // whole file, as does a single bad group. Ids in shortcuts need the plain hyphenated form. A
    // higher format number is accepted, but not one given as text.
    struct Case {
        const char* name;
        QByteArray json;
        bool readable;
    } cases[] = {
        {"bare array", "[" + groupA + "]", true},
        {"bare array with BOM", "\xEF\xBB\xBF[" + groupA + "]", true},
        {"minimal object", object(""), true},
        {"nulls", object(R"(,"formatVersion":null,"shortcuts":null,"preferences":null)"), true},
        {"format 99", object(R"(,"formatVersion":99)"), true},
        {"format as text", object(R"(,"formatVersion":"1")"), false},
        {"date", object(R"(,"exportedAt":"2025-01-31T09:30:00Z")"), true},
        {"date with fraction", object(R"(,"exportedAt":"2025-01-31T09:30:00.5Z")"), false},
        {"date without zone", object(R"(,"exportedAt":"2025-01-31T09:30:00")"), false},
        {"wrong-typed preference", object(R"(,"preferences":{"glassyStyle":"yes"})"), false},
        {"unknown preference", object(R"(,"preferences":{"dockSide":1,"panelTheme":"x"})"), true},
        {"no groups key", "{}", false},
        {"groups null", R"({"groups":null})", false},
        {"empty groups", R"({"groups":[]})", true},
        {"one bad group", R"({"groups":[)" + groupA + R"(,{"id":1}]})", false},
        {"braced id in shortcuts",
         object(R"(,"shortcuts":{"1":"{AAAAAAAA-0000-0000-0000-000000000001}"})"), false},
        {"32-digit id in shortcuts",
         object(R"(,"shortcuts":{"1":"AAAAAAAA000000000000000000000001"})"), false},
        {"trailing text", object("") + "x", false},
        {"text", "hello", false},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message; the loop goes on to the remaining cases.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GroupsBackup::decode(c.json).has_value(), c.readable);
    }
}

TEST_F(GroupsBackupTest, RepeatedIdsKeepTheFirstAndTheMostUsedIdIsDropped) {
    const QByteArray json =
        GroupsBackup{std::nullopt,
                     std::nullopt,
                     std::nullopt,
                     {group(idA, "First"), group(idB, "Other"), group(idA, "Second"),
                      group(AppGroup::mostUsedID, "Fake")},
                     std::nullopt,
                     std::nullopt}
            .encode();
    const std::optional<GroupsBackup> backup = GroupsBackup::decode(json);
    ASSERT_TRUE(backup);
    // Four groups went in. The second idA and the Most Used id are gone, which leaves First and
    // Other in their old order.
    ASSERT_EQ(backup->groups.size(), 2);
    EXPECT_EQ(backup->groups[0].name, QStringLiteral("First"));
    EXPECT_EQ(backup->groups[1].name, QStringLiteral("Other"));

    // Answers are button positions, and 2 is Cancel, so the import returns nothing. The question
    // has been shown by then, and it counts the 2 groups left after decoding, not the 4 in the
    // list.
    alerts->answer(2);
    EXPECT_FALSE(GroupsBackup::importFile(writeFile("dup.json", json)));
    ASSERT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(alerts->shown()[0].message, QStringLiteral("Import 2 groups?"));

    // A file of only the Most Used id holds no group.
    const QByteArray onlyMostUsed =
        GroupsBackup{{}, {}, {}, {group(AppGroup::mostUsedID, "Fake")}, {}, {}}.encode();
    // No answer is queued for this one: an empty backup ends in a message, not in a question.
    const auto outcome = GroupsBackup::importFile(writeFile("most.json", onlyMostUsed));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->message, QStringLiteral("The file contains no groups."));
}

TEST_F(GroupsBackupTest, OnlyDigitsOneToNineOfAllowedGroupsAreValidShortcuts) {
    // Digit 3 goes to idA, so a spelling with a sign or a space can count, and the later plain "3"
    // for idB does not take it over. "04" is read as 4. Dropped are 0, 10 and -3 as out of range,
    // "x" as no number, the twenty-digit text as too large, and "5" because idC is not among the
    // allowed ids.
    const QList<GroupsBackup::Shortcut> offered{
        {"0", idA},  {"10", idA}, {"x", idA},  {"-3", idA}, {" 3", idA},
        {"+3", idA}, {"3", idB},  {"04", idB}, {"5", idC},  {"99999999999999999999", idA}};
    const ConfigManager::Shortcuts valid =
        GroupsBackup::validShortcuts(offered, QSet<QUuid>{idA, idB});
    EXPECT_EQ(valid, (ConfigManager::Shortcuts{{3, idA}, {4, idB}}));
    EXPECT_TRUE(GroupsBackup::validShortcuts(std::nullopt, {idA}).isEmpty());
}

// A standalone group the backup drops loses its copy before the groups are replaced; one the
// backup keeps keeps its copy.
TEST_F(GroupsBackupTest, ReplaceRemovesDroppedCopiesFirstAndTakesEverythingFromTheBackup) {
    // Standalone both in the store and in the backup, so no terminate, remove or flag step may
    // appear for it.
    AppGroup kept = group(idC, "Kept", true);
    store().setGroups({group(idA, "Work"), group(idB, "Play", true), kept});
    journal.clear();
    // The backup below carries no preferences, and Replace must then leave this one as it is.
    sharedDefaults().set(keys::panelTheme, "dark");

    GroupsBackup backup;
    backup.groups = {kept, group(idA, "Work again")};
    // The pair holds the number of groups taken and whether the store was replaced.
    EXPECT_EQ(GroupsBackup::apply(backup, false), (std::pair<std::int64_t, bool>{2, true}));
    dispatch->runMainQueue();
    // Work is not standalone and Kept stays, so only Play is taken down. The first "groups" entry
    // still lists all three: it comes from clearing Play's flag while the old groups are in place.
    // The second is the replacement itself.
    EXPECT_EQ(journal, (QStringList{"terminate Play", "remove Play", "flag Play off",
                                    "groups Work,Play,Kept", "groups Kept,Work again", "refresh"}));
    // Unlike absent preferences, absent shortcuts are not left alone: Replace clears digits 1 and
    // 2.
    EXPECT_TRUE(store().groupShortcuts().isEmpty());
    EXPECT_EQ(sharedDefaults().string(keys::panelTheme), QStringLiteral("dark"));
}

TEST_F(GroupsBackupTest, ReplaceWritesThePreferencesAsTheyCome) {
    GroupsBackup backup;
    backup.groups = {group(idA, "Work")};
    // Digit 8 is dropped although idB is in the store at this point, because under Replace only
    // groups of the backup may hold a digit.
    backup.shortcuts = QList<GroupsBackup::Shortcut>{{"7", idA}, {"8", idB}};
    GroupsBackup::Preferences preferences;
    preferences.panelTheme = QStringLiteral("sepia");
    // Neither this nor the -4 below is clamped on the way in; the defaults hold exactly what the
    // backup said.
    preferences.popupColumns = 9223372036854775807LL;
    preferences.popupMaxRows = -4;
    preferences.glassyStyle = false;
    backup.preferences = preferences;
    GroupsBackup::apply(backup, false);

    EXPECT_EQ(store().groupShortcuts(), (ConfigManager::Shortcuts{{7, idA}}));
    EXPECT_EQ(sharedDefaults().string(keys::panelTheme), QStringLiteral("sepia"));
    EXPECT_EQ(sharedDefaults().integer(keys::popupColumns), 9223372036854775807LL);
    EXPECT_EQ(sharedDefaults().integer(keys::popupMaxRows), -4);
    EXPECT_FALSE(sharedDefaults().boolean(keys::glassyStyle));
    // The panel still gets a size it can use from such values.
    PopupSettings::shared().reload();
    EXPECT_NO_FATAL_FAILURE(PopupSettings::panelSize(12, PopupSettings::shared().columns(),
                                                     PopupSettings::shared().maxRows(), true));
}

TEST_F(GroupsBackupTest, MergeAddsNewGroupsAndOnlyFreeDigits) {
    GroupsBackup same;
    // Both ids are already in the store, so there is nothing to add. The merge then stops short of
    // everything else: digit 5 is not given out, no refresh is asked for, and Play keeps its
    // standalone copy although the backup has it without one.
    same.groups = {group(idA, "Work"), group(idB, "Play")};
    same.shortcuts = QList<GroupsBackup::Shortcut>{{"5", idA}};
    same.preferences = themeOnly("light");
    EXPECT_EQ(GroupsBackup::apply(same, true), (std::pair<std::int64_t, bool>{0, false}));
    dispatch->runMainQueue();
    EXPECT_TRUE(journal.isEmpty());
    EXPECT_EQ(store().groupShortcuts(), (ConfigManager::Shortcuts{{1, idA}, {2, idB}}));

    GroupsBackup fresh;
    fresh.groups = {group(idA, "Work"), group(idC, "New")};
    // Digit 2 is taken; digit 3 names a group that already has a digit; 4 is free.
    fresh.shortcuts = QList<GroupsBackup::Shortcut>{{"2", idC}, {"3", idA}, {"4", idC}, {"6", idC}};
    fresh.preferences = themeOnly("light");
    // Only New is counted; Work is known by its id and is not added again. Digit 6 is refused
    // although it is free, since idC has received 4 by then.
    EXPECT_EQ(GroupsBackup::apply(fresh, true), (std::pair<std::int64_t, bool>{1, false}));
    dispatch->runMainQueue();
    EXPECT_EQ(store().groups().back().name, QStringLiteral("New"));
    EXPECT_EQ(store().groupShortcuts(), (ConfigManager::Shortcuts{{1, idA}, {2, idB}, {4, idC}}));
    // Merge ignores the preferences of the backup even when it adds groups, so no theme has been
    // set.
    EXPECT_FALSE(sharedDefaults().string(keys::panelTheme));
    EXPECT_EQ(journal.back(), QStringLiteral("refresh"));
}

TEST_F(GroupsBackupTest, TextsCountTheirGroups) {
    EXPECT_EQ(GroupsBackup::exportedText(1, "a.json"),
              QStringLiteral("Exported 1 group to a.json."));
    EXPECT_EQ(GroupsBackup::exportedText(3, "b.json"),
              QStringLiteral("Exported 3 groups to b.json."));
    EXPECT_EQ(GroupsBackup::importQuestion(1), QStringLiteral("Import 1 group?"));
    // Zero takes the plural; only 1 is singular.
    EXPECT_EQ(GroupsBackup::importQuestion(0), QStringLiteral("Import 0 groups?"));
    EXPECT_EQ(GroupsBackup::defaultFileName(QDate(2025, 1, 31)),
              QStringLiteral("Pellora Backup 2025-01-31.json"));
}

// Files that are too big or no regular file are not read at all, and nothing blocks.
TEST_F(GroupsBackupTest, WhatCannotBeReadChangesNothing) {
    // Opening a pipe for reading waits until somebody writes to it, so the import must find out
    // what kind of file it has before it opens it. Otherwise this test would hang.
    const QString fifo = home.root() + QStringLiteral("/pipe.json");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = home.root() + QStringLiteral("/folder.json");
    QDir().mkpath(folder);
    // One byte over the limit, the smallest size that must be refused.
    const QString big = writeFile("big.json", QByteArray(GroupsBackup::maximumFileSize + 1, ' '));
    const QList<AppGroup> before = store().groups();
    for (const QString& path : {fifo, folder, big, home.root() + QStringLiteral("/missing.json")}) {
        SCOPED_TRACE(path.toStdString());
        const auto outcome = GroupsBackup::importFile(path);
        ASSERT_TRUE(outcome);
        EXPECT_TRUE(outcome->failed);
        EXPECT_EQ(outcome->message, QStringLiteral("Couldn't read the file."));
    }
    // This file can be read but its group is a number, so the message differs from the one for
    // unreadable files.
    const auto garbage = GroupsBackup::importFile(writeFile("bad.json", "{\"groups\":[1]}"));
    EXPECT_EQ(garbage->message, QStringLiteral("This doesn't look like a Pellora backup."));
    EXPECT_EQ(store().groups(), before);
    // All of these fail before the question whether to replace or merge would come up.
    EXPECT_TRUE(alerts->shown().empty());
}

// Export, change everything, import with Replace All: the setup is back. Merge then adds nothing.
TEST_F(GroupsBackupTest, AnExportImportedAgainRestoresTheSetup) {
    const QString path = home.root() + QStringLiteral("/backup.json");
    // An answer serves one panel. With none queued the panel counts as cancelled, which the end of
    // this test uses.
    dialogs->answer(path);
    const auto exported = GroupsBackup::exportWithSavePanel();
    ASSERT_TRUE(exported);
    // The second value tells whether the export failed.
    EXPECT_EQ(*exported, std::pair(QStringLiteral("Exported 2 groups to backup.json."), false));
    EXPECT_EQ(dialogs->asked.front(), QStringLiteral("Export Pellora Backup | ") +
                                          GroupsBackup::defaultFileName(QDate::currentDate()));
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
    // Only the owner may read and write the exported file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const QList<AppGroup> original = store().groups();
    const ConfigManager::Shortcuts shortcuts = store().groupShortcuts();
    // Changes the groups and a preference, so the import has something to restore.
    store().setGroups({group(idC, "Other")});
    sharedDefaults().set(keys::popupShowsTitles, false);

    dialogs->answer(path);
    // Position 0 is Replace All and 1 is Merge, in the order of the buttons checked below.
    alerts->answer(0);
    const auto replaced = GroupsBackup::importWithOpenPanel();
    ASSERT_TRUE(replaced);
    EXPECT_FALSE(replaced->failed);
    EXPECT_EQ(replaced->count, 2);
    EXPECT_TRUE(replaced->replaced);
    EXPECT_EQ(store().groups(), original);
    EXPECT_EQ(store().groupShortcuts(), shortcuts);
    // True again although the test never set it to true before exporting: the export had recorded
    // the value in force at that time.
    EXPECT_TRUE(sharedDefaults().boolean(keys::popupShowsTitles));
    EXPECT_EQ(alerts->shown().back().buttons, (QStringList{"Replace All", "Merge", "Cancel"}));

    dialogs->answer(path);
    alerts->answer(1);
    const auto merged = GroupsBackup::importWithOpenPanel();
    // Every group of the file is in the store by its id, so the merge has nothing to add.
    EXPECT_EQ(merged->count, 0);
    EXPECT_FALSE(merged->replaced);

    // Cancelled in the dialog or in the alert: nothing.
    EXPECT_FALSE(GroupsBackup::importWithOpenPanel());
    // The file is chosen this time but no alert answer is queued, so it is the question that gets
    // cancelled.
    dialogs->answer(path);
    EXPECT_FALSE(GroupsBackup::importWithOpenPanel());
    EXPECT_EQ(store().groups(), original);
}

TEST_F(GroupsBackupTest, AFailedExportSaysWhy) {
    // The parent folder doesn't exist, so the file can't be created.
    dialogs->answer(home.root() + QStringLiteral("/no/such/folder/backup.json"));
    const auto failed = GroupsBackup::exportWithSavePanel();
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->second);
    // Only the start is compared; the reason follows it.
    EXPECT_TRUE(failed->first.startsWith(QStringLiteral("Export failed: ")));
    EXPECT_FALSE(GroupsBackup::exportWithSavePanel());  // cancelled
}

}  // namespace
}  // namespace pellora
