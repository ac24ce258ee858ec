/*
 * Builds standalone copies of the program for groups in a temporary home and checks what ends up
 * on disk, in the desktop entries, in the alerts and in the log. Each test stores a group, calls
 * detach on the manager and then inspects the bundle whose file name comes from the group's name.
 * Successful builds are checked for content, signature and registration. The failing ones must
 * leave an installed copy as it was, keep the stored standalone flag in line with what is on disk
 * and leave nothing in the temporary folder.
 */
#include "fakes/FakeWindowControl.h"
#include "platform/FileLock.h"
#include "platform/linux/DesktopEntryRegistry.h"
#include "platform/linux/LinuxWorkspace.h"
#include "standalone/AgentGroupConfig.h"
#include "standalone/DesktopEntryReading.h"
#include "standalone/StandaloneFixture.h"

#include <QProcess>
#include <QSettings>

#include <gio/gdesktopappinfo.h>

#include <cerrno>

namespace pellora {
namespace {

using platform::PropertyList;

// Builds from a copy of the built program's bundle, with the real signing tool, rsync and
// desktop entries, in the temporary home.
class StandaloneBuildTest : public test::StandaloneTest {
protected:
    // The copy in the temporary home is made the main bundle, so a test can alter the program's
    // own files, as the one that swaps its codesign does, without touching the built program.
    StandaloneBuildTest() {
        copyProgramBundle(program);
        installMainBundle(program);
        services.install<platform::ApplicationRegistry>(
            std::make_unique<platform::DesktopEntryRegistry>(
                services.get<platform::FileLocations>()));
    }

    QString groupsFolder() const {
        return home.path(QStringLiteral("Applications/Pellora Groups"));
    }
    // Takes the file name, not the group's name: "Work & Play" is looked up as "Work _ Play". The
    // tests spell out the replaced characters themselves instead of asking the manager for them.
    QString bundleFor(const QString& fileName) const {
        return groupsFolder() + QLatin1Char('/') + fileName + QStringLiteral(".app");
    }
    QString entryFor(const AppGroup& group) const {
        return home.dataHome() + QStringLiteral("/applications/") +
               StandaloneGroupManager::agentBundleIdentifier(group) + QStringLiteral(".desktop");
    }
    // Hidden entries count too, so a staging folder with a leading dot would not go unnoticed.
    bool stagingLeft() const {
        return !QDir(temporaryFolder())
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty();
    }
    // Gathers the error lines of all alerts shown so far in the test. The list grows with each
    // failure, so a test that fails several builds in turn reads the newest at the back.
    QStringList alertErrorLines() const {
        QStringList lines;
        for (const Alert& alert : alerts->shown()) {
            for (const QString& line : alert.informativeText.split(QLatin1Char('\n'))) {
                if (line.startsWith(QStringLiteral("Error: "))) {
                    lines.append(line);
                }
            }
        }
        return lines;
    }

    // Member initialisers run before the constructor's body, so the path is ready when the body
    // copies the bundle to it.
    const QString program = home.path(QStringLiteral("Build/Pellora.app"));
};

TEST_F(StandaloneBuildTest, BuildInstallsASignedRegisteredCopyOfTheProgram) {
    AppGroup group = storedGroup(QStringLiteral("Work & Play"));
    group.apps = {AppItem{QStringLiteral("Calculator"), QStringLiteral("org.gnome.Calculator")}};
    // The answer does not matter here. Asking about an agent and setting the flag are done first
    // to show that neither creates the folder.
    manager().isAgentRunning(group);
    manager().setStandalone(group, false);
    EXPECT_FALSE(QFileInfo::exists(groupsFolder())) << "only a build makes the folder";

    manager().detach(group, false);
    const QString bundle = bundleFor(QStringLiteral("Work _ Play"));
    ASSERT_TRUE(QFileInfo(bundle).isDir()) << test::StandaloneLog::lines().join('\n').toStdString();
    EXPECT_TRUE(stored(group)->isStandalone);
    EXPECT_TRUE(alerts->shown().empty());
    EXPECT_FALSE(stagingLeft());

    // Identity and every other key of the program's own list.
    PropertyList::Dictionary expected = *infoOf(program);
    // The comparison below covers the whole dictionary: it starts from the program's own list and
    // replaces only these keys, so a key that the build lost or added on its own would fail it
    // too.
    expected[QStringLiteral("CFBundleIdentifier")] =
        StandaloneGroupManager::agentBundleIdentifier(group);
    expected[QStringLiteral("CFBundleName")] = group.name;
    expected[QStringLiteral("CFBundleDisplayName")] = group.name;
    expected[QStringLiteral("LSMultipleInstancesProhibited")] = false;
    expected[QStringLiteral("CFBundleIconFile")] = "AppIcon";
    // The stamp is computed from the program's executable, not from the one inside the copy.
    expected[QStringLiteral("PLBinaryStamp")] = StandaloneGroupManager::stampForExecutable(
        program + QStringLiteral("/Contents/MacOS/Pellora"));
    EXPECT_EQ(*infoOf(bundle), expected);
    EXPECT_EQ(platform::Bundle::open(bundle)->bundleIdentifier(),
              StandaloneGroupManager::agentBundleIdentifier(group));

    const QString resources = bundle + QStringLiteral("/Contents/Resources");
    const std::optional<AgentGroupConfig> config =
        AgentGroupConfig::decode(test::readBytes(resources + QStringLiteral("/group-config.json")));
    ASSERT_TRUE(config);
    // The config must hold the group as it was passed to detach: the apps were set on this local
    // copy only, after the group had been stored.
    EXPECT_EQ(config->group, group);
    const QByteArray icns = test::readBytes(resources + QStringLiteral("/AppIcon.icns"));
    // These are the icns types for 16, 32, 64, 128, 256, 512 and 1024 pixels, one for each of the
    // seven tiles a build draws. Only the presence of the type codes is checked, not the pictures.
    for (const char* type : {"icp4", "icp5", "icp6", "ic07", "ic08", "ic09", "ic10"}) {
        EXPECT_TRUE(icns.contains(type)) << type;
    }
    EXPECT_TRUE(
        QFileInfo(bundle + QStringLiteral("/Contents/_CodeSignature/CodeResources")).isFile());
    EXPECT_EQ(verify(bundle), 0);
    EXPECT_TRUE(QFileInfo(bundle + QStringLiteral("/Contents/MacOS/Pellora")).isExecutable());

    // The desktop entry, read as desktops read it.
    GDesktopAppInfo* info =
        g_desktop_app_info_new_from_filename(QFile::encodeName(entryFor(group)));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(QString::fromUtf8(g_app_info_get_name(G_APP_INFO(info))), group.name);
    EXPECT_EQ(test::commandOf(info),
              QStringList{bundle + QStringLiteral("/Contents/MacOS/Pellora")});
    char* icon = g_desktop_app_info_get_string(info, "Icon");
    const QString iconPath = QString::fromUtf8(icon);
    g_free(icon);
    g_object_unref(info);
    // The part after "AppIcon-" differs from build to build, so only the start of the path can be
    // compared.
    EXPECT_TRUE(iconPath.startsWith(resources + QStringLiteral("/AppIcon-")));
    EXPECT_EQ(QImage(iconPath).size(), QSize(512, 512));

    // The workspace knows the copy by its identifier.
    test::FakeWindowControl windows;
    // Without window control the answer cannot come from an open window.
    windows.isAvailable = false;
    platform::LinuxWorkspace linux(services.get<platform::FileLocations>(), windows, *dispatch);
    EXPECT_EQ(linux.urlForApplication(StandaloneGroupManager::agentBundleIdentifier(group)),
              QUrl::fromLocalFile(bundle));
}

TEST_F(StandaloneBuildTest, RebuildMakesTheInstalledCopyTheFreshOne) {
    const AppGroup group = storedGroup(QStringLiteral("Work"));
    manager().detach(group, false);
    const QString bundle = bundleFor(QStringLiteral("Work"));
    ASSERT_EQ(verify(bundle), 0);
    const QString resources = bundle + QStringLiteral("/Contents/Resources");
    const QStringList firstIcon = QDir(resources).entryList({QStringLiteral("AppIcon-*.png")});
    // One file is added and another overwritten behind the manager's back. The second build has to
    // undo both, so the installed copy must be made equal to the fresh one, with extra files
    // deleted, rather than have new files laid over it.
    test::writeBytes(bundle + QStringLiteral("/Contents/Resources/stray.txt"), "stray");
    test::writeBytes(bundle + QStringLiteral("/Contents/Resources/group-config.json"), "{}");

    manager().detach(group, false);
    EXPECT_FALSE(QFileInfo::exists(bundle + QStringLiteral("/Contents/Resources/stray.txt")));
    EXPECT_TRUE(AgentGroupConfig::decode(
        test::readBytes(resources + QStringLiteral("/group-config.json"))));
    const QStringList secondIcon = QDir(resources).entryList({QStringLiteral("AppIcon-*.png")});
    // Exactly one picture may remain: the new one has another name although the group did not
    // change, and the earlier one must be gone.
    ASSERT_EQ(secondIcon.size(), 1);
    EXPECT_NE(secondIcon, firstIcon);
    EXPECT_EQ(verify(bundle), 0);
    // The entry has to be rewritten along with the bundle. Left from the first build, it would
    // name a picture that no longer exists.
    EXPECT_TRUE(QSettings(entryFor(group), QSettings::IniFormat)
                    .value(QStringLiteral("Desktop Entry/Icon"))
                    .toString()
                    .endsWith(secondIcon.front()));
    EXPECT_FALSE(stagingLeft());
    EXPECT_EQ(QDir(groupsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Work.app")});
}

TEST_F(StandaloneBuildTest, RenamedGroupGetsASecondBundleAndTheFirstStays) {
    AppGroup group = storedGroup(QStringLiteral("Before"));
    manager().detach(group, false);
    // The name changes in the local copy only, which is enough because the bundle's place follows
    // from the group passed to detach. The first bundle is not looked for or moved.
    group.name = QStringLiteral("After");
    manager().detach(group, false);
    EXPECT_EQ(QDir(groupsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("After.app"), QStringLiteral("Before.app")}));
    EXPECT_EQ(infoOf(bundleFor(QStringLiteral("Before")))->at(QStringLiteral("CFBundleName")),
              PropertyList("Before"));
    EXPECT_EQ(verify(bundleFor(QStringLiteral("After"))), 0);
}

// Three places are occupied in different ways: by another group's bundle, by a link to an
// unrelated folder and by a link to the group's own bundle. Each build must stop with the
// name-in-use error and leave both the place and whatever a link leads to unchanged.
TEST_F(StandaloneBuildTest, ALocationOfAnotherGroupOrALinkIsNeverWrittenOver) {
    const AppGroup first = storedGroup(QStringLiteral("A/B"));
    manager().detach(first, false);
    const QString taken = bundleFor(QStringLiteral("A_B"));
    const auto before = test::snapshot(taken);
    // Two empty snapshots would also be equal, so this makes sure that the later comparison has
    // something to compare.
    ASSERT_FALSE(before.empty());

    const QString elsewhere = home.path(QStringLiteral("Documents/Keep"));
    test::writeBytes(elsewhere + QStringLiteral("/notes.txt"), "mine");
    ASSERT_TRUE(QFile::link(elsewhere, bundleFor(QStringLiteral("Linked"))));
    // A link to the group's own bundle is still a link.
    const AppGroup own = storedGroup(QStringLiteral("Own"));
    manager().detach(own, false);
    ASSERT_TRUE(
        QFile::rename(bundleFor(QStringLiteral("Own")), home.path(QStringLiteral("Own.app"))));
    ASSERT_TRUE(
        QFile::link(home.path(QStringLiteral("Own.app")), bundleFor(QStringLiteral("Own"))));
    const auto ownBefore = test::snapshot(home.path(QStringLiteral("Own.app")));

    // "A&B" and "A/B" both become the file name "A_B", which the first group already holds.
    AppGroup second = storedGroup(QStringLiteral("A&B"));
    // Set on the passed copy only; the checks at the end read the stored group.
    second.isStandalone = true;
    const AppGroup linked = storedGroup(QStringLiteral("Linked"));
    for (const AppGroup& group : {second, linked, own}) {
        manager().detach(group, true);
    }
    dispatch->runMainQueue();
    EXPECT_EQ(test::snapshot(taken), before);
    // A snapshot value is the content, a colon and the permissions as a number, so a changed mode
    // would show as well. The single key proves that no file was added to the folder.
    EXPECT_EQ(
        test::snapshot(elsewhere),
        (std::map<QString, QByteArray>{
            {QStringLiteral("/notes.txt"),
             "mine:" + QByteArray::number(int(
                           QFileInfo(elsewhere + QStringLiteral("/notes.txt")).permissions()))}}));
    EXPECT_TRUE(QFileInfo(bundleFor(QStringLiteral("Linked"))).isSymLink());
    EXPECT_EQ(test::snapshot(home.path(QStringLiteral("Own.app"))), ownBefore);
    // The errors are expected in the order of the loop above, each naming the place that was
    // taken.
    EXPECT_EQ(alertErrorLines(),
              (QStringList{
                  QStringLiteral("Error: ") + StandaloneError::nameInUse(taken).description(),
                  QStringLiteral("Error: ") +
                      StandaloneError::nameInUse(bundleFor(QStringLiteral("Linked"))).description(),
                  QStringLiteral("Error: ") +
                      StandaloneError::nameInUse(bundleFor(QStringLiteral("Own"))).description()}));
    EXPECT_TRUE(
        test::StandaloneLog::lines().contains(QStringLiteral("error detach failed for A&B: ") +
                                              StandaloneError::nameInUse(taken).description()));
    // Something is at each location, so the flags stay as they were.
    EXPECT_FALSE(stored(linked)->isStandalone);
    EXPECT_FALSE(stored(second)->isStandalone);
    EXPECT_FALSE(stagingLeft());
}

// Only the group's own bundle goes, with its desktop entry; another group's copy at that place,
// or a link there, stays, and nothing a link leads to is touched.
TEST_F(StandaloneBuildTest, RemovingACopyDeletesOnlyTheGroupsOwnBundle) {
    const AppGroup work = storedGroup(QStringLiteral("Work"));
    manager().detach(work, false);
    ASSERT_TRUE(QFileInfo(bundleFor(QStringLiteral("Work"))).isDir());
    ASSERT_TRUE(QFileInfo::exists(entryFor(work)));
    // A link inside the bundle is removed as a link.
    const QString outside = home.path(QStringLiteral("Documents/Outside"));
    test::writeBytes(outside + QStringLiteral("/keep.txt"), "keep");
    ASSERT_TRUE(
        QFile::link(outside, bundleFor(QStringLiteral("Work")) + QStringLiteral("/Contents/link")));

    EXPECT_TRUE(manager().removeAgentBundle(work));
    EXPECT_FALSE(QFileInfo::exists(bundleFor(QStringLiteral("Work"))));
    EXPECT_FALSE(QFileInfo::exists(entryFor(work)));
    // This file would be gone had the removal followed the link inside the bundle.
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));

    // "A/B" and "A_B" share a file name: removing the one that does not own it changes nothing.
    const AppGroup owner = storedGroup(QStringLiteral("A_B"));
    manager().detach(owner, false);
    const auto before = test::snapshot(bundleFor(QStringLiteral("A_B")));
    EXPECT_FALSE(manager().removeAgentBundle(storedGroup(QStringLiteral("A/B"))));
    EXPECT_EQ(test::snapshot(bundleFor(QStringLiteral("A_B"))), before);

    const AppGroup linked = storedGroup(QStringLiteral("Linked"));
    ASSERT_TRUE(QFile::link(outside, bundleFor(QStringLiteral("Linked"))));
    // The link leads to a folder that is no bundle of this group. The call must return false and
    // leave the link itself in place too.
    EXPECT_FALSE(manager().removeAgentBundle(linked));
    EXPECT_TRUE(QFileInfo(bundleFor(QStringLiteral("Linked"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
}

// The program's codesign is replaced by a recorder that writes to the records folder when it is
// run. The folder staying empty shows that the simulated failure comes before any signing tool is
// started.
TEST_F(StandaloneBuildTest, SimulatedSigningFailureInstallsNothingAndRunsNoTool) {
    const QString records = home.path(QStringLiteral("records"));
    QDir().mkpath(records);
    environment.set("PELLORA_RECORD_DIR", records);
    // QFile::copy does not overwrite, so the tool has to be removed before the recorder can take
    // its place.
    QFile::remove(program + QStringLiteral("/Contents/MacOS/codesign"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PELLORA_TEST_PROGRAMS_DIR "/argument-recorder"),
                            program + QStringLiteral("/Contents/MacOS/codesign")));
    environment.set("PL_SIMULATE_SIGN_FAILURE", QString());

    AppGroup group = storedGroup(QStringLiteral("Work"));
    manager().setStandalone(group, true);
    manager().detach(group, true);
    dispatch->runMainQueue();
    // The flag was set before the build, but no bundle exists after the failure, so it must be
    // cleared. With an earlier bundle in place it would stay, as the next test shows.
    EXPECT_FALSE(stored(group)->isStandalone);
    EXPECT_EQ(alertErrorLines(),
              QStringList{QStringLiteral("Error: codesign exited with status 1 \u2014 simulated "
                                         "failure (PL_SIMULATE_SIGN_FAILURE)")});
    EXPECT_TRUE(QDir(records).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(bundleFor(QStringLiteral("Work"))));
    EXPECT_FALSE(QFileInfo::exists(entryFor(group)));
    EXPECT_FALSE(stagingLeft());

    // Started by the maintenance: logged only.
    manager().detach(group, false);
    dispatch->runMainQueue();
    // Passing true had the first failure both shown and logged, while passing false adds to the
    // log only: one alert in all, but two log lines.
    EXPECT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(test::StandaloneLog::lines().count(
                  QStringLiteral("error detach failed for Work: codesign exited with status 1 "
                                 "\u2014 simulated failure (PL_SIMULATE_SIGN_FAILURE)")),
              2);
}

TEST_F(StandaloneBuildTest, SigningFailureLeavesTheInstalledCopyByteForByte) {
    const AppGroup group = storedGroup(QStringLiteral("Work"));
    manager().detach(group, false);
    const QString bundle = bundleFor(QStringLiteral("Work"));
    const auto before = test::snapshot(bundle);
    const QByteArray entry = test::readBytes(entryFor(group));
    ASSERT_FALSE(before.empty());

    environment.set("PL_SIMULATE_SIGN_FAILURE", QStringLiteral("1"));
    AppGroup renamedIcon = group;
    // The new emoji would give a different icon and config, so anything of this build that reached
    // the installed copy would show in the snapshot.
    renamedIcon.emoji = QStringLiteral("\U0001F680");
    manager().detach(renamedIcon, true);
    dispatch->runMainQueue();
    EXPECT_EQ(test::snapshot(bundle), before);
    // The desktop entry must stay as well, since it names a picture inside the bundle that was
    // kept.
    EXPECT_EQ(test::readBytes(entryFor(group)), entry);
    EXPECT_TRUE(stored(group)->isStandalone) << "an earlier bundle keeps the flag";
    EXPECT_EQ(alerts->shown().size(), 1u);
    EXPECT_FALSE(stagingLeft());
}

// Puts the synchronising tool back after a test pointed it elsewhere.
class ScopedSynchronizingTool {
public:
    // saved_ is initialised before this body runs, so it holds the former path by the time that
    // path is replaced. Only the pointer is handed over: the string must outlive this object, as
    // the literals used here do.
    explicit ScopedSynchronizingTool(const char* tool) {
        StandaloneGroupManager::synchronizingTool = tool;
    }
    ~ScopedSynchronizingTool() { StandaloneGroupManager::synchronizingTool = saved_; }

private:
    const char* saved_ = StandaloneGroupManager::synchronizingTool;
};

// The first tool starts and exits with a failure, the second cannot be started at all. These are
// reported with different errors, but both must clear the staging and spare the copy built at the
// beginning.
TEST_F(StandaloneBuildTest, SynchronisingFailureIsReportedAndLeavesNoStaging) {
    const AppGroup group = storedGroup(QStringLiteral("Work"));
    manager().detach(group, false);
    const struct {
        const char* tool;
        QString error;
    } cases[] = {
        {"/usr/bin/false", StandaloneError::bundleSyncFailed().description()},
        {"/nonexistent/rsync", QStringLiteral("/nonexistent/rsync could not be started: ")},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so the usual tool is back at the end of every round, even when
        // an assertion leaves the test early.
        ScopedSynchronizingTool tool(c.tool);
        manager().detach(group, true);
        dispatch->runMainQueue();
        EXPECT_FALSE(stagingLeft()) << c.tool;
        // Needed before back() below, which must not be called on an empty list.
        ASSERT_FALSE(alertErrorLines().isEmpty());
        // Only the start is compared because the text after the colon gives the reason the start
        // failed.
        EXPECT_TRUE(alertErrorLines().back().startsWith(QStringLiteral("Error: ") + c.error))
            << alertErrorLines().back().toStdString();
        EXPECT_TRUE(stored(group)->isStandalone) << "the earlier bundle is still there";
    }
    // One for each case: the first build succeeded and showed nothing.
    EXPECT_EQ(alerts->shown().size(), 2u);
    EXPECT_EQ(verify(bundleFor(QStringLiteral("Work"))), 0);
}

TEST_F(StandaloneBuildTest, ProgramOutsideABundleBuildsNothing) {
    const QString bare = home.path(QStringLiteral("bin/Pellora"));
    QDir().mkpath(home.path(QStringLiteral("bin")));
    ASSERT_TRUE(QFile::copy(program + QStringLiteral("/Contents/MacOS/Pellora"), bare));
    // A folder of the right shape whose Info.plist is no dictionary is no bundle either.
    const QString broken = home.path(QStringLiteral("Broken/Pellora.app"));
    copyProgramBundle(broken);
    // The file is a well-formed property list, but its top level is an array, so it fails for its
    // type and not for its syntax.
    test::writeBytes(broken + QStringLiteral("/Contents/Info.plist"),
                     *PropertyList(PropertyList::Array{PropertyList("x")}).toXml());
    const AppGroup group = storedGroup(QStringLiteral("Work"));
    for (const QString& executable : {bare, broken + QStringLiteral("/Contents/MacOS/Pellora")}) {
        // The main bundle is replaced on each round, and the manager is asked for only after that.
        services.install<platform::MainBundle>(
            std::make_unique<platform::MainBundle>(platform::Bundle::forExecutable(executable)));
        manager().detach(group, true);
    }
    dispatch->runMainQueue();
    EXPECT_EQ(alertErrorLines(), QStringList(2, QStringLiteral("Error: ") +
                                                    StandaloneError::notABundle().description()));
    // The program's bundle must be checked before anything is created, so not even the groups'
    // folder appears.
    EXPECT_FALSE(QFileInfo::exists(groupsFolder()));
    EXPECT_FALSE(stagingLeft());
}

// Runs a check whenever an application is registered.
class ProbingRegistry : public platform::DesktopEntryRegistry {
public:
    using DesktopEntryRegistry::DesktopEntryRegistry;
    // The probe runs before the entry is written, so what it sees is the state in the middle of
    // the install.
    bool registerApplication(const platform::ApplicationRegistration& registration,
                             QString* error) override {
        probe();
        return DesktopEntryRegistry::registerApplication(registration, error);
    }
    // Has to be set before the first registration, since calling an empty std::function throws.
    std::function<void()> probe;
};

// Samples the lock from inside the build, at each tile drawn and at the registration, and again
// once detach has returned. The samples inside must all find it held and the later ones must find
// it free.
TEST_F(StandaloneBuildTest, LockIsHeldFromStagingToTheEndOfTheInstallOnly) {
    const AppGroup group = storedGroup(QStringLiteral("Work"));
    QString lock;
    // Takes the path by reference because it is filled in only after the probes are set up. The
    // lock counts as held only if the file opens and the attempt is refused with EWOULDBLOCK, so
    // another kind of failure is not mistaken for it. errno is read straight after the attempt,
    // before another call can change it.
    auto heldByTheBuild = [&lock] {
        platform::FileLock other(lock);
        return other.isOpen() && !other.tryLockExclusively() && errno == EWOULDBLOCK;
    };
    std::vector<bool> held;
    auto probing = std::make_unique<ProbingRegistry>(services.get<platform::FileLocations>());
    probing->probe = [&] { held.push_back(heldByTheBuild()); };
    services.install<platform::ApplicationRegistry>(std::move(probing));
    const GroupTileImageSource tiles = test::flatTiles();
    // The image source stands in for the usual tile drawing: it notes the lock's state on each
    // call and then passes on the flat tile.
    auto& built = manager([&](const AppGroup& g, double size) {
        held.push_back(heldByTheBuild());
        return tiles(g, size);
    });
    lock = built.lockPath(bundleFor(QStringLiteral("Work")));
    EXPECT_TRUE(lock.startsWith(home.dataHome() + QStringLiteral("/Pellora/locks/")));
    EXPECT_TRUE(lock.endsWith(QStringLiteral(".lock")));
    // An older copy runs and never quits: the start waits for it outside the lock.
    workspace->addRunning(StandaloneGroupManager::agentBundleIdentifier(group), 4242);
    built.detach(group, true);
    // Seven calls for tiles and one registration give eight entries. A further or missing call
    // would fail this as surely as a lock that was not held.
    EXPECT_EQ(held, std::vector<bool>(8, true)) << "seven tiles and the registration";
    EXPECT_FALSE(heldByTheBuild());
    // Moving the clock on brings the wait to the point where the older copy is told to quit by
    // force. It stays running, so no new copy may be opened, and the lock must still be free.
    dispatch->advance(1.0);
    EXPECT_FALSE(heldByTheBuild());
    EXPECT_TRUE(workspace->openRequests().empty());
    EXPECT_TRUE(workspace->journal()->calls().contains(
        QStringLiteral("forceTerminate ") + StandaloneGroupManager::agentBundleIdentifier(group) +
        QStringLiteral(" 4242")));
}

}  // namespace
}  // namespace pellora
