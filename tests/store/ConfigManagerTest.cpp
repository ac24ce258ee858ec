/*
 * Drives ConfigManager against fake platform services and checks what it keeps in memory, in
 * groups.json and under two keys of the user defaults. The fixture installs the fakes first; a
 * test then prepares the file and the defaults, and start-up runs when store() is first asked for
 * or when the test builds a ConfigManager of its own. Writes of the groups file can wait in the
 * dispatch queue, so tests call synchronize() before they look at the file. Two tests start a
 * helper program, so that real processes race for the file or are killed while saving. The last
 * ones cover a store running inside a standalone copy and a list taken over from another process.
 */
#include "store/ConfigManager.h"

#include "fakes/FakeApplicationReader.h"
#include "fakes/FakeDispatch.h"
#include "fakes/FakeFileLocations.h"
#include "fakes/MemoryDefaultsStorage.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "platform/linux/PropertyListDefaultsStorage.h"
#include "store/AppShortcutsRefresher.h"
#include "store/GroupIconInvalidation.h"
#include "store/UuidText.h"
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
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <random>

namespace pellora {
namespace {

using platform::ApplicationInfo;
using platform::PropertyList;

// Counts instead of refreshing, so a test can note the number before a change and compare it
// afterwards. The counter is not reset by the fixture, which is why tests compare differences or
// use an instance of their own.
class CountingRefresher : public AppShortcutsRefresher {
public:
    void updateAppShortcutParameters() override { ++calls; }
    int calls = 0;
};

// The name is the identifier in upper case: "a.b" gives the name "A.B". With lower-case
// identifiers the two fields differ, so a mix-up of name and identifier shows in a comparison.
AppItem app(const char* id) {
    return {QString::fromLatin1(id).toUpper(), QString::fromLatin1(id)};
}

// The group's identifier comes from AppGroup::created and not from the arguments. Tests therefore
// keep the returned group and reuse it for comparisons and lookups rather than building one that
// looks the same.
AppGroup group(const char* name, std::initializer_list<const char*> ids = {}) {
    QList<AppItem> apps;
    for (const char* id : ids) {
        apps.append(app(id));
    }
    return AppGroup::created(QString::fromLatin1(name), QStringLiteral("⭐"), apps);
}

// Keeps order and duplicates, so comparing the result checks positions and the number of copies as
// well as membership.
QStringList bundleIDs(const AppGroup& g) {
    QStringList ids;
    for (const AppItem& item : g.apps) {
        ids.append(item.bundleID);
    }
    return ids;
}

// Used mainly for the built-in groups: their identifiers are new whenever they are made, so whole
// groups cannot be compared with a constant, but names can.
QStringList names(const QList<AppGroup>& groups) {
    QStringList list;
    for (const AppGroup& g : groups) {
        list.append(g.name);
    }
    return list;
}

// Keeps plain pointers to the fakes while the service container owns them. A pointer is good as
// long as its service is not installed anew, so replace a fake only together with its pointer.
class ConfigManagerTest : public test::ContextTest {
protected:
    // The dispatch comes first because the defaults center takes a reference to it. No store is
    // asked for here, which leaves a test free to change the support directory, the bundle
    // identifier, the file or the defaults before start-up reads them.
    ConfigManagerTest() {
        dispatch = &installFake<platform::Dispatch, test::FakeDispatch>();
        locations = &installFake<platform::FileLocations, test::FakeFileLocations>(home.root());
        defaultsCenter = &installFake<platform::UserDefaultsCenter, platform::UserDefaultsCenter>(
            std::make_unique<test::MemoryDefaultsStorage>(), *dispatch,
            QStringLiteral("com.pellora.Pellora"));
        reader = &installFake<platform::ApplicationReader, test::FakeApplicationReader>();
        refresher = &installFake<AppShortcutsRefresher, CountingRefresher>();
        setBundleIdentifier(QStringLiteral("com.pellora.Pellora"));
    }

    // Registers the object under its interface but returns it as the concrete type, so tests can
    // reach the fake's extra controls.
    template <class Interface, class Fake, class... Args>
    Fake& installFake(Args&&... args) {
        // The reference has to be taken before the move, because the pointer is null afterwards.
        // It stays valid, since moving a unique_ptr hands over ownership and leaves the object
        // where it is.
        auto fake = std::make_unique<Fake>(std::forward<Args>(args)...);
        Fake& made = *fake;
        services.install<Interface>(std::move(fake));
        return made;
    }

    // With nullopt the key is left out of the dictionary altogether, which is a different case
    // from an empty identifier. Tests call this again to replace the fixture's bundle, and must do
    // so before they build the store that is to see it.
    void setBundleIdentifier(const std::optional<QString>& identifier) {
        PropertyList::Dictionary info;
        if (identifier) {
            info[QStringLiteral("CFBundleIdentifier")] = PropertyList(*identifier);
        }
        services.install<platform::MainBundle>(std::make_unique<platform::MainBundle>(
            platform::Bundle(home.root() + QStringLiteral("/Pellora.app"), info)));
    }

    // The first call runs the store's start-up and later calls give the same store. Whatever
    // start-up should find has to be in place before it.
    ConfigManager& store() { return services.get<ConfigManager>(); }
    platform::UserDefaults& defaults() { return defaultsCenter->standard(); }
    GroupIconInvalidation& iconInvalidation() { return services.get<GroupIconInvalidation>(); }

    // Asks the fake for the directory at each call, so the paths below follow a test that moves
    // the support directory.
    QString folder() const {
        return locations->applicationSupportDirectory() + QStringLiteral("/Pellora");
    }
    QString groupsFile() const { return folder() + QStringLiteral("/groups.json"); }

    // An ASSERT leaves just the function it stands in, so after a failed open the calling test
    // goes on. The file is flushed and closed by the QFile destructor, so the bytes are on disk
    // when this returns.
    void writeGroupsFile(const QByteArray& bytes) const {
        QDir().mkpath(folder());
        QFile file(groupsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Only the groups file and the mirror given, for a store about to start.
    void prepareStart(const std::optional<QByteArray>& file,
                      const std::optional<QByteArray>& mirror) {
        // Removing the whole folder also takes away copies set aside by an earlier case. Without
        // that, the counts of such copies would add up from case to case.
        QDir(folder()).removeRecursively();
        defaults().removeObject(QStringLiteral("pellora_groups"));
        if (file) {
            writeGroupsFile(*file);
        }
        if (mirror) {
            defaults().set(QStringLiteral("pellora_groups"), PropertyList(*mirror));
        }
    }
    // A file that cannot be opened gives nullopt, an empty one gives an empty array. Callers that
    // decode the result use value_or(""), because empty text does not decode as a list either and
    // the comparison then fails as it should.
    std::optional<QByteArray> readGroupsFile() const {
        QFile file(groupsFile());
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return file.readAll();
    }
    // A groups file set aside can be a folder, a pipe or a link. Qt lists pipes and broken links
    // just with the System flag, so a narrower filter would miss them.
    QStringList asideFiles() const {
        return QDir(folder()).entryList({QStringLiteral("groups.json.unreadable-*")},
                                        QDir::AllEntries | QDir::Hidden | QDir::System);
    }
    // Gives nullopt for an absent mirror as well as for one that does not decode. Comparing the
    // result with a list thus also proves that the mirror is there and readable.
    std::optional<QList<AppGroup>> mirror() {
        const auto data = defaults().data(QStringLiteral("pellora_groups"));
        return data ? AppGroup::decodeList(*data) : std::nullopt;
    }
    void storeShortcutTable(const QByteArray& json) {
        defaults().set(QStringLiteral("pellora_shortcuts"), PropertyList(json));
    }
    // An absent table gives nullopt, so a comparison with an empty QJsonObject also shows that a
    // table was written. Where the exact text matters, tests read the raw bytes instead.
    std::optional<QJsonObject> storedShortcutTable() {
        const auto data = defaults().data(QStringLiteral("pellora_shortcuts"));
        if (!data) {
            return std::nullopt;
        }
        return QJsonDocument::fromJson(*data).object();
    }
    // The mask keeps the permission bits with set-user, set-group and sticky, and drops the file
    // type. If stat fails, the test is marked as failed and the zeroed struct gives mode 0.
    static mode_t modeOf(const QString& path) {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        return info.st_mode & 07777;
    }

    test::FakeDispatch* dispatch = nullptr;
    test::FakeFileLocations* locations = nullptr;
    platform::UserDefaultsCenter* defaultsCenter = nullptr;
    test::FakeApplicationReader* reader = nullptr;
    CountingRefresher* refresher = nullptr;
};

// ---- start-up ----

TEST_F(ConfigManagerTest, FirstStartTakesTheBuiltInGroupsAndWritesEverything) {
    // This has to come before store(), as start-up is what reads the location. The test makes
    // neither of the two new folder levels, so the first save also shows that they get created.
    locations->setApplicationSupportDirectory(home.root() + QStringLiteral("/fresh/share"));
    ConfigManager& manager = store();

    const QList<AppGroup>& groups = manager.groups();
    ASSERT_EQ(names(groups), (QStringList{"Work", "Creative", "Utilities"}));
    EXPECT_EQ(bundleIDs(groups[0]), (QStringList{"com.apple.mail", "com.apple.iCal",
                                                 "com.apple.Notes", "com.apple.reminders"}));
    EXPECT_EQ(groups[0].apps[1].name, QStringLiteral("Calendar"));
    EXPECT_EQ(bundleIDs(groups[1]), (QStringList{"com.apple.Photos", "com.apple.Preview"}));
    EXPECT_EQ(bundleIDs(groups[2]), (QStringList{"com.apple.Terminal", "com.apple.ActivityMonitor",
                                                 "com.apple.DiskUtility"}));
    EXPECT_EQ(groups[2].apps[1].name, QStringLiteral("Activity Monitor"));
    EXPECT_EQ(groups[0].emoji, QStringLiteral("💼"));
    EXPECT_EQ(groups[1].emoji, QStringLiteral("🎨"));
    EXPECT_EQ(groups[2].emoji, QStringLiteral("🔧"));
    EXPECT_NE(groups[0].id, groups[1].id);
    EXPECT_FALSE(groups[0].id.isNull());
    // The built-in list gets new identifiers at each call. Code that needs to find a built-in
    // group later must keep the list it was given, since a second call would give groups that
    // match nothing.
    EXPECT_NE(ConfigManager::defaultGroups()[0].id, ConfigManager::defaultGroups()[0].id);

    ASSERT_TRUE(manager.synchronize());
    const auto file = readGroupsFile();
    ASSERT_TRUE(file);
    EXPECT_EQ(AppGroup::decodeList(*file), groups);
    EXPECT_EQ(modeOf(groupsFile()), 0600u);
    // The mirror holds the same bytes as the file, not merely a list that decodes to the same
    // groups.
    EXPECT_EQ(defaults().data(QStringLiteral("pellora_groups")), file);
    // An empty table is written out at the first start; nullopt here would mean that the key had
    // been left unset.
    EXPECT_EQ(storedShortcutTable(), QJsonObject());
    EXPECT_TRUE(manager.groupShortcuts().isEmpty());
    EXPECT_TRUE(asideFiles().isEmpty());
    EXPECT_EQ(
        manager.groupsFileURL(),
        QUrl::fromLocalFile(home.root() + QStringLiteral("/fresh/share/Pellora/groups.json")));
}

// The order of trust is file, then mirror, then built-in groups. An empty array in the file is a
// valid list, the choice of having no groups, so it wins over a filled mirror. A file that does
// not decode is set aside, while a mirror that does not decode is simply written over.
TEST_F(ConfigManagerTest, StartUpSources) {
    const AppGroup fileGroup = group("From file", {"a.b"});
    const AppGroup mirrorGroup = group("From mirror", {"c.d"});
    const QByteArray fileList = AppGroup::encodeList({fileGroup});
    const QByteArray mirrorList = AppGroup::encodeList({mirrorGroup});
    // Renaming the key leaves valid JSON with a group that has no emoji. The list must then be
    // refused for its content, which a check of the syntax alone would let pass.
    QByteArray badList = fileList;
    badList.replace("\"emoji\"", "\"emojis\"");
    enum class Expect { file, mirror, builtIns, none };
    const struct {
        const char* what;
        std::optional<QByteArray> file;
        std::optional<QByteArray> mirror;
        Expect expect;
        bool movedAside;
    } cases[] = {
        {"file", fileList, mirrorList, Expect::file, false},
        {"file missing, mirror", std::nullopt, mirrorList, Expect::mirror, false},
        {"file with a group lacking emoji, mirror", badList, mirrorList, Expect::mirror, true},
        {"file not JSON, no mirror", QByteArray("{not json"), std::nullopt, Expect::builtIns, true},
        {"empty file, mirror", QByteArray(""), mirrorList, Expect::mirror, true},
        {"file holding an empty array", QByteArray("[]"), mirrorList, Expect::none, false},
        {"no file, unreadable mirror", std::nullopt, QByteArray("[{}]"), Expect::builtIns, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prepareStart(c.file, c.mirror);
        // Built directly because each case needs a start of its own, while store() keeps giving
        // the same one. It shares the fixture's defaults and folder, and is gone before the next
        // case clears them.
        ConfigManager manager(*locations, defaults(), iconInvalidation(), *refresher, *reader,
                              *dispatch);

        QList<AppGroup> expected;
        switch (c.expect) {
            case Expect::file:
                expected = {fileGroup};
                break;
            case Expect::mirror:
                expected = {mirrorGroup};
                break;
            case Expect::builtIns:
                // The identifiers of the built-in groups cannot be known beforehand. The names are
                // checked here, and the list in memory then becomes the measure for the file and
                // the mirror.
                EXPECT_EQ(names(manager.groups()), (QStringList{"Work", "Creative", "Utilities"}));
                expected = manager.groups();
                break;
            case Expect::none:
                break;
        }
        EXPECT_EQ(manager.groups(), expected);
        // The file and the mirror are always rewritten from what was taken.
        ASSERT_TRUE(manager.synchronize());
        EXPECT_EQ(AppGroup::decodeList(readGroupsFile().value_or("")), expected);
        EXPECT_EQ(mirror(), expected);
        EXPECT_EQ(modeOf(groupsFile()), 0600u);

        const QStringList aside = asideFiles();
        // Stops the case when the count is wrong, because aside.first() below needs an entry.
        ASSERT_EQ(aside.size(), c.movedAside ? 1 : 0);
        if (c.movedAside) {
            const QString path = folder() + QLatin1Char('/') + aside.first();
            QFile kept(path);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            // The unreadable file is kept byte for byte, so its content can still be recovered by
            // hand. It was created with default permissions, and the kept copy must end up
            // readable and writable by its owner alone.
            EXPECT_EQ(kept.readAll(), *c.file);
            EXPECT_EQ(modeOf(path), 0600u);
        }
    }
}

TEST_F(ConfigManagerTest, AGroupsFileThatIsAFolderIsMovedAsideAndReplaced) {
    // Making a folder below the path turns groups.json itself into a folder, and one that is not
    // empty.
    QDir().mkpath(groupsFile() + QStringLiteral("/inside"));
    const AppGroup mirrored = group("Mirrored");
    defaults().set(QStringLiteral("pellora_groups"),
                   PropertyList(AppGroup::encodeList({mirrored})));

    EXPECT_EQ(store().groups(), QList<AppGroup>{mirrored});
    ASSERT_TRUE(store().synchronize());
    EXPECT_TRUE(QFileInfo(groupsFile()).isFile());
    const QStringList aside = asideFiles();
    ASSERT_EQ(aside.size(), 1);
    // The inner folder has moved along, so the folder was set aside whole and not emptied or
    // deleted to make room.
    EXPECT_TRUE(
        QFileInfo::exists(folder() + QLatin1Char('/') + aside.first() + QStringLiteral("/inside")));
}

TEST_F(ConfigManagerTest, AGroupsFileThatIsNoRegularFileIsMovedAsideAtOnce) {
    const QString target = home.root() + QStringLiteral("/elsewhere.json");
    const QByteArray elsewhere = AppGroup::encodeList({group("Elsewhere")});
    // Each case makes its object through a function, as the folder has to be cleared and created
    // first. The type is kept to check later that this very kind of object was set aside.
    const struct {
        const char* what;
        std::function<void()> make;
        mode_t type;
    } cases[] = {
        // Nothing writes to the pipe: a blocking open or read would hang start-up here.
        {"a named pipe",
         [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(groupsFile()).constData(), 0600), 0); },
         S_IFIFO},
        // Never read or written through.
        {"a symbolic link", [&] { ASSERT_TRUE(QFile::link(target, groupsFile())); }, S_IFLNK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        // The link's target lies outside the folder, so clearing the folder does not reset it. It
        // is written anew to give each case the same start.
        QFile::remove(target);
        {
            // The inner scope closes the file, so its content is on disk before the link is made
            // and the store starts. The list in it is valid on purpose: a store that followed the
            // link would show "Elsewhere" instead of "Mirrored".
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(elsewhere);
        }
        c.make();
        const AppGroup mirrored = group("Mirrored");
        defaults().set(QStringLiteral("pellora_groups"),
                       PropertyList(AppGroup::encodeList({mirrored})));

        ConfigManager manager(*locations, defaults(), iconInvalidation(), *refresher, *reader,
                              *dispatch);
        EXPECT_EQ(manager.groups(), QList<AppGroup>{mirrored});
        ASSERT_TRUE(manager.synchronize());
        EXPECT_TRUE(QFileInfo(groupsFile()).isFile());
        EXPECT_FALSE(QFileInfo(groupsFile()).isSymLink());
        EXPECT_EQ(AppGroup::decodeList(readGroupsFile().value_or("")), QList<AppGroup>{mirrored});
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The target still has its old bytes, so the new list replaced the link's name in the
        // folder and was not written through the link.
        EXPECT_EQ(file.readAll(), elsewhere);
        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1);
        struct stat info;
        // lstat describes the entry itself where stat would follow the link and report a regular
        // file. Finding the original type shows that the object was moved aside, not copied.
        ASSERT_EQ(
            ::lstat(QFile::encodeName(folder() + QLatin1Char('/') + aside.first()).constData(),
                    &info),
            0);
        EXPECT_EQ(info.st_mode & S_IFMT, c.type);
    }
}

// A file that fails to open may be perfectly good, and one that cannot be renamed has no kept copy
// yet. In both situations writing the mirrored list at start-up could destroy the user's groups,
// so the store works from the mirror and leaves the file alone until the groups are changed.
TEST_F(ConfigManagerTest, AGroupsFileThatCannotBeReadNowOrSetAsideIsLeftUntilTheGroupsChange) {
    const QByteArray good = AppGroup::encodeList({group("On disk", {"a.b"})});
    const QByteArray damaged = R"([{"name": "cut off)";
    const struct {
        const char* what;
        QByteArray file;
        int openError;
        int renameError;
    } cases[] = {
        {"out of descriptors", good, EMFILE, 0},
        {"an I/O error", good, EIO, 0},
        {"no permission to read", good, EACCES, 0},
        {"damaged, a rename refused", damaged, 0, EPERM},
        {"damaged, another device", damaged, 0, EXDEV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder()).removeRecursively();
        writeGroupsFile(c.file);
        const AppGroup mirrored = group("Mirrored");
        defaults().set(QStringLiteral("pellora_groups"),
                       PropertyList(AppGroup::encodeList({mirrored})));
        const QList<AppGroup> changed{group("Changed")};
        {
            // Held in an optional so that the failures can be lifted while the store is still
            // alive. The later change must succeed in the same run, without a new start.
            std::optional<test::ScopedFileFailures> failing;
            // The two numbers are the errors for opening and for renaming, with 0 for a step that
            // works. In the case "an I/O error" opening fails with EIO, and in "damaged, another
            // device" the file opens but renaming fails with EXDEV.
            failing.emplace("groups.json", c.openError, c.renameError);
            ConfigManager manager(*locations, defaults(), iconInvalidation(), *refresher, *reader,
                                  *dispatch);
            EXPECT_EQ(manager.groups(), QList<AppGroup>{mirrored});
            // Succeeds although the file was not written: a file left alone on purpose does not
            // count as a save still owed.
            ASSERT_TRUE(manager.synchronize());
            EXPECT_EQ(readGroupsFile(), c.file);
            EXPECT_TRUE(asideFiles().isEmpty());
            EXPECT_EQ(mirror(), QList<AppGroup>{mirrored});
            failing.reset();

            // What the user does next is what the file is for.
            manager.setGroups(changed);
            ASSERT_TRUE(manager.synchronize());
        }
        // Checked after the store is gone, so its destruction has not undone or replaced the saved
        // list.
        EXPECT_EQ(AppGroup::decodeList(readGroupsFile().value_or("")), changed);
        EXPECT_EQ(mirror(), changed);
    }
}

TEST_F(ConfigManagerTest, ADamagedGroupsFileIsSetAsideWhereNoRenameCanRefuseToReplace) {
    const QByteArray damaged = R"([{"name": "cut off)";
    writeGroupsFile(damaged);
    const AppGroup mirrored = group("Mirrored");
    defaults().set(QStringLiteral("pellora_groups"),
                   PropertyList(AppGroup::encodeList({mirrored})));
    // On Linux, renameat2 answers EINVAL when a file system does not support a flag such as the
    // one against replacing. Unlike EPERM and EXDEV in the test above, this is no reason to give
    // up: the damaged file must still be set aside and a new one written.
    test::ScopedFileFailures fileSystem({}, 0, EINVAL);

    EXPECT_EQ(store().groups(), QList<AppGroup>{mirrored});
    ASSERT_TRUE(store().synchronize());
    EXPECT_EQ(AppGroup::decodeList(readGroupsFile().value_or("")), QList<AppGroup>{mirrored});
    const QStringList aside = asideFiles();
    ASSERT_EQ(aside.size(), 1);
    QFile kept(folder() + QLatin1Char('/') + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
}

// Both processes can read the damaged file before either acts. If one sets it aside and writes a
// good list, the other must not go on to set aside that good list under the same name. The outcome
// depends on timing, so twenty rounds give the overlap more chances to happen.
TEST_F(ConfigManagerTest, StoresStartingTogetherOverAnUnreadableFileNeverSetAGoodOneAside) {
    const QByteArray damaged = R"([{"name": "cut off)";
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        QDir(folder()).removeRecursively();
        writeGroupsFile(damaged);
        QProcess stores[2];
        // Both are started before either is waited for; waiting inside this loop would run them
        // one after the other and remove the race. Their error output goes to the test's own, so a
        // failing child explains itself.
        for (QProcess& store : stores) {
            store.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            store.start(QStringLiteral(PELLORA_TEST_PROGRAMS_DIR "/group-store"), {"start"});
        }
        for (QProcess& store : stores) {
            // A bound for a child that hangs, not a measure of speed.
            ASSERT_TRUE(store.waitForFinished(120000));
            ASSERT_EQ(store.exitCode(), 0);
        }
        // Whichever process came last, a list that decodes must be in place.
        ASSERT_TRUE(AppGroup::decodeList(readGroupsFile().value_or("")));
        // The damaged bytes must be kept exactly once: none would mean they were lost, two that
        // both processes kept a copy. A further entry is accepted just when it does not decode as
        // a list.
        int damagedCopies = 0;
        for (const QString& name : asideFiles()) {
            QFile kept(folder() + QLatin1Char('/') + name);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            const QByteArray bytes = kept.readAll();
            if (bytes == damaged) {
                ++damagedCopies;
            } else {
                EXPECT_FALSE(AppGroup::decodeList(bytes)) << "a good groups file was set aside";
            }
        }
        EXPECT_EQ(damagedCopies, 1);
    }
}

TEST_F(ConfigManagerTest, SavesKilledAtRandomMomentsLeaveWholeFilesAndNoTemporaryCopies) {
    // The helper's defaults are stored in a real folder, unlike the fixture's, which live in
    // memory. This makes it possible to check the property list for torn writes too.
    const QString preferences = home.configHome() + QStringLiteral("/Pellora/Preferences");
    const QString preferencesFile = preferences + QStringLiteral("/pellora.unbundled.plist");
    // The names begin with a dot, so the Hidden flag is needed for them to be listed at all.
    auto temporaryFiles = [](const QString& inFolder) {
        return QDir(inFolder).entryList({QStringLiteral(".*.tmp-*")},
                                        QDir::Files | QDir::Hidden | QDir::System);
    };
    std::mt19937 random(std::random_device{}());
    // Counts the temporary copies found after each kill. If it stayed at 0, no kill would have hit
    // a save and the checks in the loop would have shown nothing.
    int leftBehind = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        QProcess saver;
        saver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        saver.start(QStringLiteral(PELLORA_TEST_PROGRAMS_DIR "/group-store"), {"save", "300"});
        // A bound for a child that hangs, not a measure of speed.
        ASSERT_TRUE(saver.waitForReadyRead(120000));
        // The killed writer's copies went when this one started; only its own may be there.
        const QString own = QStringLiteral(".tmp-%1-").arg(saver.processId());
        for (const QString& inFolder : {folder(), preferences}) {
            for (const QString& name : temporaryFiles(inFolder)) {
                EXPECT_TRUE(name.contains(own)) << name.toStdString();
            }
        }
        // A pause of 0 to 79 milliseconds moves the kill to a different point of the saving loop
        // in each round.
        QThread::msleep(random() % 80);
        // On Linux this sends SIGKILL, which a process cannot catch, so no cleanup code of the
        // child gets to run.
        saver.kill();
        ASSERT_TRUE(saver.waitForFinished(120000));

        // The old version or the new one, never a part.
        if (const std::optional<QByteArray> file = readGroupsFile()) {
            EXPECT_TRUE(AppGroup::decodeList(*file));
        }
        if (QFile::exists(preferencesFile)) {
            const std::optional<PropertyList> stored = PropertyList::readFile(preferencesFile);
            ASSERT_TRUE(stored);
            if (const PropertyList* mirrored = stored->value(QStringLiteral("pellora_groups"))) {
                EXPECT_TRUE(AppGroup::decodeList(mirrored->toData().value_or("")));
            }
        }
        leftBehind += temporaryFiles(folder()).size() + temporaryFiles(preferences).size();
    }
    EXPECT_GT(leftBehind, 0) << "no kill came during a save";

    // The next start of the store and of the defaults storage removes what was left.
    store();
    // The fixture's store uses defaults held in memory, so starting it does not touch the
    // preferences folder. Opening a storage on that folder is what cleans it.
    platform::PropertyListDefaultsStorage storage(preferences);
    ASSERT_TRUE(storage.open(QStringLiteral("pellora.unbundled")));
    EXPECT_EQ(temporaryFiles(folder()), QStringList());
    EXPECT_EQ(temporaryFiles(preferences), QStringList());
}

// One rule decides between dropping an entry and dropping the table. An entry that is well formed
// but names an unknown group goes alone; a key that is no whole number or a value that is no plain
// identifier empties the whole table, good entries included.
TEST_F(ConfigManagerTest, StoredShortcutTablesAtStartUp) {
    const AppGroup work = group("Work");
    const AppGroup play = group("Play");
    // The groups are put in the file so that their identifiers are known when the tables are
    // composed. The file stays for all the cases; just the stored table changes.
    writeGroupsFile(AppGroup::encodeList({work, play}));
    const QString w = uuidString(work.id);
    const QString p = uuidString(play.id);
    // A well-formed identifier that no group has, which sets the pruned case apart from the
    // malformed values further down.
    const QString unknown = uuidString(QUuid::createUuid());
    // Keys are read as numbers, not compared as text: "+5" becomes 5 and "07" becomes 7. Since the
    // table is written back from those numbers, the stored keys then read "5" and "7".
    const struct {
        const char* what;
        QByteArray stored;
        ConfigManager::Shortcuts expected;
    } cases[] = {
        {"digits of known groups",
         QStringLiteral(R"({"1":"%1","3":"%2"})").arg(w, p).toUtf8(),
         {{1, work.id}, {3, play.id}}},
        {"a digit of an unknown group is pruned",
         QStringLiteral(R"({"1":"%1","2":"%2"})").arg(w, unknown).toUtf8(),
         {{1, work.id}}},
        {"lower-case identifiers",
         QStringLiteral(R"({"4":"%1"})").arg(w.toLower()).toUtf8(),
         {{4, work.id}}},
        {"signed and zero-padded keys",
         QStringLiteral(R"({"+5":"%1","07":"%2"})").arg(w, p).toUtf8(),
         {{5, work.id}, {7, play.id}}},
        {"keys outside 1 to 9 are kept",
         QStringLiteral(R"({"0":"%1","12":"%2"})").arg(w, p).toUtf8(),
         {{0, work.id}, {12, play.id}}},
        {"a key that is no whole number empties the table",
         QStringLiteral(R"({"1":"%1","x":"%2"})").arg(w, p).toUtf8(),
         {}},
        {"a key with a blank empties the table",
         QStringLiteral(R"({" 1":"%1"})").arg(w).toUtf8(),
         {}},
        {"a value that is no identifier empties the table",
         QStringLiteral(R"({"1":"%1","2":"nope"})").arg(w).toUtf8(),
         {}},
        {"a braced identifier empties the table",
         QStringLiteral(R"({"1":"{%1}"})").arg(w).toUtf8(),
         {}},
        {"not JSON", "[1,", {}},
        {"an array", "[]", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        storeShortcutTable(c.stored);
        ConfigManager manager(*locations, defaults(), iconInvalidation(), *refresher, *reader,
                              *dispatch);
        EXPECT_EQ(manager.groupShortcuts(), c.expected);
        // The stored table matches the one in memory, written with upper-case identifiers.
        QJsonObject expectedTable;
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it) {
            expectedTable.insert(QString::number(it.key()), uuidString(it.value()));
        }
        // This holds for the refused tables too: after "[1," or a bad key the stored table reads
        // as empty, so the next start does not meet the same text again.
        EXPECT_EQ(storedShortcutTable(), expectedTable);
    }
}

// A standalone group application has an identifier beginning with com.pellora.agent, and its store
// must leave the shortcut actions alone. A program without any identifier is treated like the main
// program.
TEST_F(ConfigManagerTest, ShortcutActionsAreRefreshedOutsideAgentsOnly) {
    const struct {
        const char* what;
        std::optional<QString> identifier;
        int refreshesAtStart;
    } cases[] = {
        {"the main program", QStringLiteral("com.pellora.Pellora"), 2},
        {"no bundle identifier", std::nullopt, 2},
        {"a standalone group application",
         QStringLiteral("com.pellora.agent.6F9619FF-8B86-D011-B42D-00C04FC964FF"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setBundleIdentifier(c.identifier);
        // A counter of its own starts at 0 for each case, while the fixture's would carry on from
        // the case before.
        CountingRefresher counting;
        ConfigManager manager(*locations, defaults(), iconInvalidation(), counting, *reader,
                              *dispatch);
        EXPECT_EQ(counting.calls, c.refreshesAtStart);
        manager.setGroups({});
        // The change adds one refresh where start-up made two: 2 * 3 / 2 is 3. Where start-up made
        // none the result is 0, so the change must not refresh either.
        EXPECT_EQ(counting.calls, c.refreshesAtStart * 3 / 2);
    }
}

// ---- the groups-changed chain ----

TEST_F(ConfigManagerTest, EveryAssignmentSavesPrunesEmptiesTheIconCacheAndRefreshes) {
    ConfigManager& manager = store();
    QList<AppGroup> groups = manager.groups();
    // Digit 5 goes to the last group, which is removed below, and digit 1 to one that stays. The
    // pruning thus has one entry to drop and one to keep.
    manager.setGroupShortcuts({{5, groups[2].id}, {1, groups[0].id}});
    int iconCacheEmptied = 0;
    iconInvalidation().setHandler([&] { ++iconCacheEmptied; });
    // Noted after the shortcuts were assigned, so the difference below comes from setGroups alone.
    const int refreshes = refresher->calls;
    QSignalSpy groupsSpy(&manager, &ConfigManager::groupsChanged);
    QSignalSpy shortcutsSpy(&manager, &ConfigManager::groupShortcutsChanged);

    groups.removeLast();  // the group holding digit 5
    manager.setGroups(groups);

    EXPECT_EQ(groupsSpy.count(), 1);
    EXPECT_EQ(manager.groups(), groups);
    ASSERT_TRUE(manager.synchronize());
    EXPECT_EQ(AppGroup::decodeList(readGroupsFile().value_or("")), groups);
    EXPECT_EQ(mirror(), groups);
    EXPECT_EQ(manager.groupShortcuts(), (ConfigManager::Shortcuts{{1, groups[0].id}}));
    // Dropping the digit is published once, and separately from the change of the groups.
    EXPECT_EQ(shortcutsSpy.count(), 1);
    EXPECT_EQ(storedShortcutTable(),
              (QJsonObject{{QStringLiteral("1"), uuidString(groups[0].id)}}));
    EXPECT_EQ(iconCacheEmptied, 1);
    // Just one more, although the groups and the shortcuts both changed: pruning inside the chain
    // does not ask for a refresh of its own.
    EXPECT_EQ(refresher->calls, refreshes + 1);

    manager.setGroups({});
    EXPECT_TRUE(manager.groupShortcuts().isEmpty());
    EXPECT_EQ(storedShortcutTable(), QJsonObject());
    ASSERT_TRUE(manager.synchronize());
    // An empty list is saved as an empty array and the file is not deleted. At the next start an
    // absent file would bring back the mirror or the built-in groups.
    EXPECT_EQ(readGroupsFile(), QByteArray("[]"));
    EXPECT_EQ(iconCacheEmptied, 2);
    // The handler refers to a local counter, while the object holding it belongs to the fixture
    // and outlives this function. It is taken out before the counter goes.
    iconInvalidation().setHandler({});
}

TEST_F(ConfigManagerTest, AFailedFileWriteLeavesTheFileAndStillMirrors) {
    ConfigManager& manager = store();
    // A folder in the file's place cannot be replaced by a file.
    QFile::remove(groupsFile());
    QDir().mkpath(groupsFile() + QStringLiteral("/occupied"));
    const QList<AppGroup> groups{group("Only")};

    manager.setGroups(groups);

    // The result speaks for the file alone: it is false even though the mirror, checked below, has
    // the new list.
    EXPECT_FALSE(manager.synchronize());
    EXPECT_TRUE(QFileInfo(groupsFile()).isDir());
    EXPECT_EQ(mirror(), groups);
    // Nothing but the folder may be left: a failed save also has to remove its temporary file.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(ConfigManagerTest, AFailedFileWriteIsTriedAgainUntilANewerOneLands) {
    ConfigManager& manager = store();
    // Lets the write from start-up land first, so that the failures below belong to the lists
    // assigned here.
    ASSERT_TRUE(manager.synchronize());
    const QString obstacle = groupsFile() + QStringLiteral("/occupied");
    // Puts a folder with content in the file's place, so a save can be made to fail at a chosen
    // moment. Its counterpart removes the folder and leaves no groups file at all, so a later
    // readable file must come from a new write.
    auto block = [&] {
        QFile::remove(groupsFile());
        QDir().mkpath(obstacle);
    };
    auto unblock = [&] { QDir(groupsFile()).removeRecursively(); };
    const QList<AppGroup> first{group("First")};
    const QList<AppGroup> second{group("Second")};

    // The write in the background fails; the one at quitting lands.
    block();
    manager.setGroups(first);
    // Runs the queued background write while the obstacle is in place. The assignment itself has
    // already returned, so the failure has to be remembered for a later try.
    dispatch->runGlobalWork();
    EXPECT_TRUE(QFileInfo(groupsFile()).isDir());
    unblock();
    // No new change was made in between, so what lands here is the list whose first write failed.
    ASSERT_TRUE(manager.synchronize());
    EXPECT_EQ(AppGroup::decodeList(readGroupsFile().value_or("")), first);

    // A newer list replaces the one that failed, never the other way round.
    block();
    manager.setGroups(second);
    dispatch->runGlobalWork();
    unblock();
    manager.setGroups(first);
    // The list "Second" failed and was still owed when "First" was assigned. The newer one lands
    // here, and the synchronize() that follows must find nothing older left to write over it.
    dispatch->runGlobalWork();
    EXPECT_EQ(AppGroup::decodeList(readGroupsFile().value_or("")), first);
    ASSERT_TRUE(manager.synchronize());
    EXPECT_EQ(AppGroup::decodeList(readGroupsFile().value_or("")), first);

    // Still failing at quitting: said in the log, the mirror has the list.
    block();
    manager.setGroups(second);
    dispatch->runGlobalWork();
    // A Qt message handler is a plain function pointer, so the lambda cannot capture and the list
    // has to be static. It is cleared because a static keeps its content if the test runs more
    // than once in a process.
    static QStringList errors;
    errors.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg) {
                errors.append(text);
            }
        });
    // aboutToQuit is a private signal that other code cannot emit directly, so it is raised by
    // name through the meta-object. The result is checked after the previous handler is back,
    // since a failing ASSERT returns at once and would leave the capturing one installed.
    const bool quit = QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
    qInstallMessageHandler(previous);
    ASSERT_TRUE(quit);
    EXPECT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(mirror(), second);
    // The failed attempt at quitting does not drop the list: it is still owed, and lands as soon
    // as the obstacle is gone.
    EXPECT_FALSE(manager.synchronize());
    unblock();
    ASSERT_TRUE(manager.synchronize());
    EXPECT_EQ(AppGroup::decodeList(readGroupsFile().value_or("")), second);
}

// Only the digits 1 to 9 are handed out. With 0, 1 and 10 bound the new group gets 2, and with all
// nine taken it is added without a digit.
TEST_F(ConfigManagerTest, AddGroupBindsTheLowestFreeDigit) {
    const struct {
        const char* what;
        QList<std::int64_t> bound;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"none bound", {}, 1},
        {"1, 2 and 4 bound", {1, 2, 4}, 3},
        {"0 and 10 do not count", {0, 10, 1}, 2},
        {"all nine bound", {1, 2, 3, 4, 5, 6, 7, 8, 9}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigManager manager(*locations, defaults(), iconInvalidation(), *refresher, *reader,
                              *dispatch);
        // One group holds all the bound digits, which the table allows: the digit is the key, and
        // several keys may lead to the same group. An existing group is needed because entries of
        // unknown groups are pruned.
        const QUuid holder = manager.groups().first().id;
        ConfigManager::Shortcuts shortcuts;
        for (std::int64_t digit : c.bound) {
            shortcuts.insert(digit, holder);
        }
        manager.setGroupShortcuts(shortcuts);
        // Equivalent text the store never writes itself shows whether it writes again.
        const QByteArray marker = "{ }";
        storeShortcutTable(marker);

        const AppGroup added = group("Added");
        manager.addGroup(added);

        EXPECT_EQ(manager.groups().last(), added);
        ConfigManager::Shortcuts expected = shortcuts;
        if (c.expected) {
            expected.insert(*c.expected, added.id);
        }
        // The bindings that were there stay as they are, including 0 and 10, which do not count in
        // the search for a free digit.
        EXPECT_EQ(manager.groupShortcuts(), expected);
        if (c.expected) {
            EXPECT_EQ(storedShortcutTable()->value(QString::number(*c.expected)).toString(),
                      uuidString(added.id));
        } else {
            // The marker is still there byte for byte, so the table was not written when no digit
            // could be given.
            EXPECT_EQ(defaults().data(QStringLiteral("pellora_shortcuts")), marker);
        }
    }
}

// ---- applications ----

TEST_F(ConfigManagerTest, AddAppsReadsNamesAndKeepsEachIdentifierOnce) {
    ConfigManager& manager = store();
    // The group starts with an application that is also among the URLs below, so adding that one
    // again must change nothing.
    const AppGroup target = group("Target", {"org.present"});
    manager.setGroups({target});
    auto url = [](const char* path) { return QUrl::fromLocalFile(QString::fromUtf8(path)); };
    // The reader's entries give the identifier, then the display name, then the plain name. The
    // names are property list values, so one can be present without being text.
    reader->add(url("/apps/Present.app"),
                {QStringLiteral("org.present"), std::nullopt, std::nullopt});
    reader->add(url("/apps/Display.app"),
                {QStringLiteral("org.display"), PropertyList(QStringLiteral("Shown")),
                 PropertyList(QStringLiteral("Plain"))});
    reader->add(url("/apps/Plain.app"),
                {QStringLiteral("org.plain"), std::nullopt, PropertyList(QStringLiteral("Plain"))});
    // The display name here is a number. It does not make way for the plain name: the result is
    // "Odd" from the path, not "Plain".
    reader->add(url("/apps/Odd.app"), {QStringLiteral("org.odd"), PropertyList(7),
                                       PropertyList(QStringLiteral("Plain"))});
    // The slash at the end must not lead to an empty file name; the name expected is "Foo".
    reader->add(url("/apps/Foo.app/"), {QStringLiteral("org.foo"), std::nullopt, std::nullopt});
    // Just the last extension is cut off, so "org.gnome.Terminal.desktop" gives
    // "org.gnome.Terminal" and not "org".
    reader->add(url("/share/applications/org.gnome.Terminal.desktop"),
                {QStringLiteral("org.gnome.Terminal"), std::nullopt, std::nullopt});
    reader->add(
        url("/elsewhere/Display Copy.app"),
        {QStringLiteral("org.display"), PropertyList(QStringLiteral("Copy")), std::nullopt});

    // The path /tmp/folder was not given to the reader, so it stands for something that is no
    // application. It is passed over without stopping the batch.
    const struct {
        const char* what;
        QList<QUrl> urls;
        int added;
        QList<AppItem> appended;
    } cases[] = {
        {"present already, and no application",
         {url("/apps/Present.app"), url("/tmp/folder")},
         0,
         {}},
        {"display name first",
         {url("/apps/Display.app")},
         1,
         {{QStringLiteral("Shown"), QStringLiteral("org.display")}}},
        {"then the plain name",
         {url("/apps/Plain.app")},
         1,
         {{QStringLiteral("Plain"), QStringLiteral("org.plain")}}},
        {"a display name that is no text gives the file name",
         {url("/apps/Odd.app")},
         1,
         {{QStringLiteral("Odd"), QStringLiteral("org.odd")}}},
        {"neither gives the file name without its extension",
         {url("/apps/Foo.app/"), url("/share/applications/org.gnome.Terminal.desktop")},
         2,
         {{QStringLiteral("Foo"), QStringLiteral("org.foo")},
          {QStringLiteral("org.gnome.Terminal"), QStringLiteral("org.gnome.Terminal")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Sets the group back before the spy is made, so that applications from the case before
        // are gone and this assignment is not counted.
        manager.setGroups({target});
        QSignalSpy changes(&manager, &ConfigManager::groupsChanged);
        ASSERT_TRUE(manager.synchronize());
        const QByteArray before = readGroupsFile().value_or("");

        EXPECT_EQ(manager.addApps(c.urls, target.id), c.added);

        EXPECT_EQ(manager.groups().first().apps, target.apps + c.appended);
        // A batch is published as one change however many applications it adds: the last case adds
        // two and still gives one signal.
        EXPECT_EQ(changes.count(), c.added > 0 ? 1 : 0);
        if (c.added == 0) {
            ASSERT_TRUE(manager.synchronize());
            EXPECT_EQ(readGroupsFile().value_or(""), before);
        }
    }

    // One identity, one item: the first copy of a batch wins.
    manager.setGroups({target});
    // Three URLs share the identifier org.display, so one item is added and the count is 1. The
    // name "Shown" comes from the first URL; the copy named "Copy" is dropped.
    EXPECT_EQ(manager.addApps({url("/apps/Display.app"), url("/elsewhere/Display Copy.app"),
                               url("/apps/Display.app")},
                              target.id),
              1);
    const QList<AppItem> shown{{QStringLiteral("Shown"), QStringLiteral("org.display")}};
    EXPECT_EQ(manager.groups().first().apps, target.apps + shown);

    const int reads = reader->reads();
    EXPECT_EQ(manager.addApps({url("/apps/Plain.app")}, QUuid::createUuid()), 0);
    // For an unknown group the answer is 0 before any bundle is read, so the reader's counter does
    // not move.
    EXPECT_EQ(reader->reads(), reads);
}

// What decides whether the chain runs is the group, not the application. A known group is saved
// and published even if the application was not in it, while an unknown group changes nothing.
TEST_F(ConfigManagerTest, RemoveAppRemovesEveryCopyAndAlwaysRunsTheChain) {
    ConfigManager& manager = store();
    AppGroup g = group("G", {"a", "b", "a", "c"});
    manager.setGroups({g});
    QSignalSpy changes(&manager, &ConfigManager::groupsChanged);

    manager.removeApp(QStringLiteral("a"), g.id);
    EXPECT_EQ(bundleIDs(manager.groups().first()), (QStringList{"b", "c"}));
    EXPECT_EQ(changes.count(), 1);

    manager.removeApp(QStringLiteral("zzz"), g.id);
    EXPECT_EQ(changes.count(), 2);

    manager.removeApp(QStringLiteral("b"), QUuid::createUuid());
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(bundleIDs(manager.groups().first()), (QStringList{"b", "c"}));
}

// The dragged application takes the place that its target had before the move. For A onto C, C is
// at index 2; taking A out leaves B, C, D, and putting it in at 2 gives B, C, A, D. For D onto B
// the index is 1, which gives A, D, B, C.
TEST_F(ConfigManagerTest, ReorderApp) {
    ConfigManager& manager = store();
    const AppGroup g = group("G", {"A", "B", "C", "D"});
    const struct {
        const char* dragged;
        const char* onto;
        bool sameGroup;
        QStringList expected;
        bool changes;
    } cases[] = {
        {"A", "C", true, {"B", "C", "A", "D"}, true},
        {"D", "B", true, {"A", "D", "B", "C"}, true},
        {"A", "B", true, {"B", "A", "C", "D"}, true},
        {"B", "A", true, {"B", "A", "C", "D"}, true},
        {"A", "D", true, {"B", "C", "D", "A"}, true},
        {"C", "C", true, {"A", "B", "C", "D"}, false},
        {"X", "B", true, {"A", "B", "C", "D"}, false},
        {"A", "X", true, {"A", "B", "C", "D"}, false},
        {"A", "C", false, {"A", "B", "C", "D"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dragged << " onto " << c.onto);
        manager.setGroups({g});
        QSignalSpy changes(&manager, &ConfigManager::groupsChanged);
        // Where the case asks for another group, a new identifier is passed that belongs to no
        // group. Both applications exist in G, so a lookup by application alone would wrongly move
        // them.
        manager.reorderApp(QString::fromLatin1(c.dragged), QString::fromLatin1(c.onto),
                           c.sameGroup ? g.id : QUuid::createUuid());
        EXPECT_EQ(bundleIDs(manager.groups().first()), c.expected);
        EXPECT_EQ(changes.count(), c.changes ? 1 : 0);
    }
}

TEST_F(ConfigManagerTest, MoveApp) {
    ConfigManager& manager = store();
    const AppGroup source = group("Source", {"a", "b", "a"});
    const AppGroup target = group("Target", {"c"});
    // A copy of the target with the same identifier, so target.id finds either version. Its item
    // for b has a different name, which shows whose item survives a move.
    AppGroup targetWithB = target;
    targetWithB.apps.append({QStringLiteral("Other name"), QStringLiteral("b")});
    const struct {
        const char* what;
        const char* app;
        bool toTarget;
        bool targetHasB;
        QStringList sourceAfter;
        QStringList targetAfter;
        bool changes;
    } cases[] = {
        {"every copy leaves, one arrives", "a", true, false, {"b"}, {"c", "a"}, true},
        {"the target has it already", "b", true, true, {"a", "a"}, {"c", "b"}, true},
        {"an app the source lacks", "c", true, false, {"a", "b", "a"}, {"c"}, false},
        {"source and target the same", "a", false, false, {"a", "b", "a"}, {"c"}, false},
    };
    // The source has a twice. Moving it takes out both copies but adds a single one to the target,
    // so duplicates do not travel.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        manager.setGroups({source, c.targetHasB ? targetWithB : target});
        QSignalSpy changes(&manager, &ConfigManager::groupsChanged);
        manager.moveApp(QString::fromLatin1(c.app), source.id, c.toTarget ? target.id : source.id);
        EXPECT_EQ(bundleIDs(manager.groups()[0]), c.sourceAfter);
        EXPECT_EQ(bundleIDs(manager.groups()[1]), c.targetAfter);
        EXPECT_EQ(changes.count(), c.changes ? 1 : 0);
    }
    // The target keeps its own copy when it has one; a moved app keeps its name.
    manager.setGroups({source, targetWithB});
    manager.moveApp(QStringLiteral("b"), source.id, target.id);
    EXPECT_EQ(manager.groups()[1].apps.last().name, QStringLiteral("Other name"));
    manager.moveApp(QStringLiteral("a"), source.id, target.id);
    // Compared as a whole item, so the name has to come along with the identifier and is not
    // derived again.
    EXPECT_EQ(manager.groups()[1].apps.last(), source.apps.first());

    manager.setGroups({source, target});
    QSignalSpy changes(&manager, &ConfigManager::groupsChanged);
    // An unknown target must leave the source as it was; taking the application out before looking
    // for the target would lose it. An unknown source changes nothing either.
    manager.moveApp(QStringLiteral("a"), source.id, QUuid::createUuid());
    manager.moveApp(QStringLiteral("a"), QUuid::createUuid(), target.id);
    EXPECT_EQ(changes.count(), 0);
}

// ---- publishing ----

TEST_F(ConfigManagerTest, ChangesAskedForByObserversLandAfterTheChain) {
    ConfigManager& manager = store();
    const AppGroup g = group("G", {"a", "b"});
    manager.setGroups({g});
    std::vector<QStringList> seen;
    bool removeOnce = true;
    QObject::connect(&manager, &ConfigManager::groupsChanged, &manager, [&] {
        seen.push_back(bundleIDs(manager.groups().first()));
        // The removal sends the same signal again. The flag is cleared before the call, so that
        // second round records the list and asks for nothing more.
        if (removeOnce) {
            removeOnce = false;
            manager.removeApp(QStringLiteral("a"), g.id);
            // Not applied inside the chain.
            EXPECT_EQ(bundleIDs(manager.groups().first()), (QStringList{"a", "b", "c"}));
        }
    });

    AppGroup withC = g;
    withC.apps.append(app("c"));
    manager.setGroups({withC});

    // Two rounds in order: the assigned a, b, c, then b, c once the removal is applied. Both are
    // over when setGroups() returns, so its caller sees the final list.
    EXPECT_EQ(seen, (std::vector<QStringList>{{"a", "b", "c"}, {"b", "c"}}));
    EXPECT_EQ(bundleIDs(manager.groups().first()), (QStringList{"b", "c"}));
    ASSERT_TRUE(manager.synchronize());
    EXPECT_EQ(bundleIDs(AppGroup::decodeList(readGroupsFile().value_or("")).value().first()),
              (QStringList{"b", "c"}));
}

TEST_F(ConfigManagerTest, AGroupDeletedByAnObserverOfItsAdditionLeavesNoDigit) {
    ConfigManager& manager = store();
    const QList<AppGroup> before = manager.groups();
    const AppGroup added = group("Added");
    QObject::connect(&manager, &ConfigManager::groupsChanged, &manager, [&] {
        // The size tells the addition from the restored list. Without this check the observer
        // would assign again in answer to its own change, without end.
        if (manager.groups().size() > before.size()) {
            manager.setGroups(before);
        }
    });

    manager.addGroup(added);

    EXPECT_EQ(manager.groups(), before);
    // The new group is removed while addGroup() is still at work on it. Whatever the order of
    // binding and removal, no digit may be left that points to a group that no longer exists.
    EXPECT_TRUE(manager.groupShortcuts().isEmpty());
    EXPECT_EQ(storedShortcutTable(), QJsonObject());
}

TEST_F(ConfigManagerTest, ObserversOfAPruneSeeTheWholePrunedTable) {
    ConfigManager& manager = store();
    QList<AppGroup> groups = manager.groups();
    // The second group holds two digits, so removing it drops two entries at once.
    manager.setGroupShortcuts({{1, groups[0].id}, {2, groups[1].id}, {3, groups[1].id}});
    std::vector<ConfigManager::Shortcuts> seen;
    QObject::connect(&manager, &ConfigManager::groupShortcutsChanged, &manager,
                     [&] { seen.push_back(manager.groupShortcuts()); });

    groups.removeAt(1);
    manager.setGroups(groups);

    // A single signal, sent when 2 and 3 are both gone. Dropping them one at a time would show an
    // observer a table still naming the removed group.
    EXPECT_EQ(seen, (std::vector<ConfigManager::Shortcuts>{{{1, groups[0].id}}}));
}

// ---- a standalone copy's groups ----

// What a standalone copy leaves of the groups file: its bytes and the file itself (its inode).
struct FileState {
    QByteArray bytes;
    // Replacing a file by renaming another over it gives the path a new inode. Comparing it
    // reveals such a save even when the bytes come out the same.
    ino_t inode = 0;
    bool operator==(const FileState&) const = default;
};

// An absent or unreadable file gives nullopt, so a comparison of before and after also covers a
// file that should not have been created.
std::optional<FileState> fileState(const QString& path) {
    struct stat info {};
    QFile file(path);
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 ||
        !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return FileState{file.readAll(), info.st_ino};
}

// A standalone copy shares the groups file with the main program. At start it takes its groups
// from file, mirror or built-in list in the usual order, but it neither repairs, creates nor sets
// aside the file until its own groups are changed.
TEST_F(ConfigManagerTest, AnAgentReadsTheGroupsFileAtStartAndWritesItOnlyForItsOwnChanges) {
    const AppGroup fileGroup = group("From file", {"a.b"});
    const AppGroup mirrorGroup = group("From mirror", {"c.d"});
    const QByteArray fileList = AppGroup::encodeList({fileGroup});
    const QByteArray mirrorList = AppGroup::encodeList({mirrorGroup});
    enum class Expect { file, mirror, builtIns };
    const struct {
        const char* what;
        std::optional<QByteArray> file;
        bool mirror;
        Expect expect;
    } cases[] = {
        {"a readable file", fileList, true, Expect::file},
        // Written by an older program, or by hand: kept for the main program to set aside.
        {"a damaged file, a mirror", QByteArray("[{\"name\": 1}"), true, Expect::mirror},
        {"a damaged file, no mirror", QByteArray("{not json"), false, Expect::builtIns},
        {"no file, a mirror", std::nullopt, true, Expect::mirror},
        {"no file, no mirror", std::nullopt, false, Expect::builtIns},
    };
    setBundleIdentifier(QStringLiteral("com.pellora.agent.6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prepareStart(c.file, c.mirror ? std::optional(mirrorList) : std::nullopt);
        // Taken before the store starts, so anything that start-up does to the file shows in the
        // comparison below.
        const std::optional<FileState> before = fileState(groupsFile());

        std::optional<ConfigManager> manager;
        manager.emplace(*locations, defaults(), iconInvalidation(), *refresher, *reader, *dispatch);
        switch (c.expect) {
            case Expect::file:
                EXPECT_EQ(manager->groups(), QList<AppGroup>{fileGroup});
                break;
            case Expect::mirror:
                EXPECT_EQ(manager->groups(), QList<AppGroup>{mirrorGroup});
                break;
            case Expect::builtIns:
                EXPECT_EQ(names(manager->groups()), (QStringList{"Work", "Creative", "Utilities"}));
                break;
        }
        ASSERT_TRUE(manager->synchronize());
        EXPECT_EQ(fileState(groupsFile()), before);
        EXPECT_TRUE(asideFiles().isEmpty());
        // The listing includes hidden files, so not even a temporary copy may be left in the
        // folder.
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
                  c.file ? QStringList{QStringLiteral("groups.json")} : QStringList());

        // A change made in the copy is the user's: it is saved, and a damaged file is kept
        // aside first.
        QList<AppGroup> edited = manager->groups();
        edited.append(group("Added in the copy"));
        manager->setGroups(edited);
        ASSERT_TRUE(manager->synchronize());
        EXPECT_EQ(AppGroup::decodeList(readGroupsFile().value_or("")), edited);
        EXPECT_EQ(mirror(), edited);
        const QStringList aside = asideFiles();
        // A file that was there but did not become the source is one that could not be decoded.
        // Just in those cases does the first save have something to set aside.
        const bool damaged = c.file && c.expect != Expect::file;
        ASSERT_EQ(aside.size(), damaged ? 1 : 0);
        if (damaged) {
            EXPECT_EQ(fileState(folder() + QLatin1Char('/') + aside.first())->bytes, *c.file);
        }
        manager.reset();
    }
}

TEST_F(ConfigManagerTest, AdoptingGroupsFromTheFileRunsTheChainWithoutWritingTheFile) {
    ConfigManager& manager = store();
    QList<AppGroup> groups = manager.groups();
    manager.setGroupShortcuts({{1, groups[0].id}, {2, groups[1].id}});
    // The store's own writes must be finished before the file is replaced by hand below. One still
    // waiting could otherwise land later and put the old list back.
    ASSERT_TRUE(manager.synchronize());
    // Another process saved the list without the second group.
    groups.removeAt(1);
    groups[0].name = QStringLiteral("Renamed elsewhere");
    // Plays the part of the other process. The new list lacks one group and renames another, so
    // adopting it must both prune a digit and show a change within a group that stays.
    writeGroupsFile(AppGroup::encodeList(groups));
    const std::optional<FileState> before = fileState(groupsFile());
    ASSERT_TRUE(before);
    int iconCacheEmptied = 0;
    iconInvalidation().setHandler([&] { ++iconCacheEmptied; });
    const int refreshes = refresher->calls;
    QSignalSpy groupsSpy(&manager, &ConfigManager::groupsChanged);

    manager.adoptGroupsFromFile(*AppGroup::decodeList(before->bytes));

    EXPECT_EQ(manager.groups(), groups);
    EXPECT_EQ(groupsSpy.count(), 1);
    EXPECT_EQ(iconCacheEmptied, 1);
    EXPECT_EQ(refresher->calls, refreshes + 1);
    // Digit 2 belonged to the group that the other process removed, so adopting the list prunes it
    // just as an assignment would.
    EXPECT_EQ(manager.groupShortcuts(), (ConfigManager::Shortcuts{{1, groups[0].id}}));
    ASSERT_TRUE(manager.synchronize());
    // Same bytes and same inode, so the file was not saved again. Writing it back could overwrite
    // a list that the other process saved in the meantime.
    EXPECT_EQ(fileState(groupsFile()), before);
    // The mirror does follow, so a start without a readable file would find the adopted list and
    // not the older one.
    EXPECT_EQ(mirror(), groups);

    // The next change is written as always.
    groups.append(group("New"));
    manager.setGroups(groups);
    ASSERT_TRUE(manager.synchronize());
    // Adopting a list does not turn saving off: the first assignment after it reaches the file
    // again.
    EXPECT_EQ(AppGroup::decodeList(readGroupsFile().value_or("")), groups);
}

}  // namespace
}  // namespace pellora
