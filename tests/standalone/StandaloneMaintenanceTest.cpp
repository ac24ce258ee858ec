/*
 * Tests the upkeep of groups' copies already on disk: reading their stamps, rebuilding stale ones,
 * redrawing icons, removing stranded Most Used copies, and doing this work at start-up. The first
 * fixture writes copies as small folders and uses a manager whose detach only makes a journal
 * entry, so forced quits and rebuilds can be compared as one ordered list. Tile requests are
 * recorded with their thread under a mutex, since refreshes also run off the main thread. The
 * second fixture builds, signs and verifies copies of the real program, covering what the small
 * folders cannot.
 */
#include "platform/FileLock.h"
#include "platform/linux/QtDispatch.h"
#include "shell/StandaloneService.h"
#include "standalone/AgentGroupConfig.h"
#include "standalone/StandaloneFixture.h"
#include "standalone/StandaloneGroupService.h"
#include "support/Waiting.h"

#include <QThread>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <thread>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellora {
namespace {

using platform::PropertyList;

// A builder whose rebuilds are only journalled, in the journal the fake applications write their
// forced quits to.
class JournallingManager : public StandaloneGroupManager {
public:
    using StandaloneGroupManager::StandaloneGroupManager;
    // Replaces the whole build: no files are written, nothing is registered and the group's flag
    // stays as it was. Tests that use this manager therefore see only which rebuilds were asked
    // for, in which order and with which launch choice.
    void detach(const AppGroup& group, bool launch) override {
        journal->record(QStringLiteral("detach ") + group.name +
                        (launch ? QStringLiteral(" launch") : QStringLiteral(" no launch")));
    }
    // Must be set before the first detach, which uses it unchecked; maintained() does so while it
    // still holds the derived type.
    std::shared_ptr<test::CallJournal> journal;
};

// Says whether the running list was ever read off the main thread.
class ThreadCheckingWorkspace : public test::FakeWorkspace {
public:
    std::vector<platform::RunningApplicationPtr> runningApplications() override {
        // Once true it stays true, so one read from a wrong thread is remembered whatever follows.
        // thread() is the thread this object belongs to, the main one here because the test
        // creates it there.
        offMain = offMain || QThread::currentThread() != thread();
        return FakeWorkspace::runningApplications();
    }
    // Atomic because a read from the pool would write it while the test's thread may be looking.
    std::atomic<bool> offMain = false;
};

// Unregisters after a check, so a test can see what holds at that moment.
class ProbingRegistry : public test::FakeApplicationRegistry {
public:
    void unregisterApplication(const QString& bundleIdentifier) override {
        // Runs before the base class records the call, so the probe sees the state in which the
        // manager asked for the removal.
        probe();
        FakeApplicationRegistry::unregisterApplication(bundleIdentifier);
    }
    // A callable that does nothing rather than an empty function, which would throw when called.
    std::function<void()> probe = [] {};
};

// The maintenance over fakes: the groups' copies are folders written by the test, with just
// the files the maintenance reads.
class StandaloneMaintenanceTest : public test::StandaloneTest {
protected:
    StandaloneMaintenanceTest() {
        // Version 2.1 and build 48 are repeated in currentInfoFor. The two must stay equal, or
        // each copy that writeCopy makes would count as stale.
        PropertyList::Dictionary info{{QStringLiteral("CFBundleIdentifier"), "com.ostrel.pellora"},
                                      {QStringLiteral("CFBundleShortVersionString"), "2.1"},
                                      {QStringLiteral("CFBundleVersion"), "48"}};
        services.install<platform::MainBundle>(std::make_unique<platform::MainBundle>(
            platform::Bundle(home.path(QStringLiteral("Build/Pellora.app")), info)));
    }

    // The maintained manager, built once, with tiles that record who asked for them.
    StandaloneGroupManager& maintained() {
        // Built at the first call, with the services installed at that moment. A test that swaps
        // the workspace, dispatcher or registry must do so before it calls this or a helper that
        // does, such as bundleOf or standaloneGroup.
        if (!manager_) {
            auto made = std::make_unique<JournallingManager>(
                services.get<platform::FileLocations>(), services.get<platform::Workspace>(),
                services.get<platform::Dispatch>(), services.get<platform::ApplicationRegistry>(),
                services.get<StandaloneFailureAlert>(), services.get<ConfigManager>(),
                [this](const AppGroup& group, double size) {
                    {
                        // Held only while the request is recorded. The probe and the drawing run
                        // outside it, so a probe may call iconsDrawn or tileCount without locking
                        // the same mutex twice.
                        std::lock_guard lock(tilesMutex_);
                        tileRequests_.push_back({group.name, QThread::currentThread()});
                    }
                    if (tileProbe) {
                        tileProbe();
                    }
                    return test::flatTiles()(group, size);
                });
            made->journal = workspace->journal();
            // The services own the manager; the fixture keeps a plain pointer, which also marks it
            // as built.
            manager_ = &services.install<StandaloneGroupManager>(std::move(made));
        }
        return *manager_;
    }

    // The names of the groups whose tiles were drawn, once each, in order.
    QStringList iconsDrawn() {
        std::lock_guard lock(tilesMutex_);
        QStringList names;
        for (const auto& request : tileRequests_) {
            // One refresh asks for several tiles of the same group, so names are reduced to one
            // each. Use tileCount to tell one refresh from two.
            if (!names.contains(request.first)) {
                names.append(request.first);
            }
        }
        return names;
    }
    int tileCount() {
        std::lock_guard lock(tilesMutex_);
        return int(tileRequests_.size());
    }
    std::set<QThread*> tileThreads() {
        std::lock_guard lock(tilesMutex_);
        std::set<QThread*> threads;
        for (const auto& request : tileRequests_) {
            threads.insert(request.second);
        }
        return threads;
    }

    QString groupsFolder() const {
        return home.path(QStringLiteral("Applications/Pellora Groups"));
    }
    QString bundleOf(const AppGroup& group) { return maintained().agentBundlePath(group); }

    static PropertyList::Dictionary infoFor(const AppGroup& group) {
        return {{QStringLiteral("CFBundleIdentifier"),
                 StandaloneGroupManager::agentBundleIdentifier(group)}};
    }
    // Info as the running program builds it, stamp included.
    static PropertyList::Dictionary currentInfoFor(const AppGroup& group) {
        PropertyList::Dictionary info = infoFor(group);
        info[QStringLiteral("CFBundleShortVersionString")] = "2.1";
        info[QStringLiteral("CFBundleVersion")] = "48";
        // Taken from the running program rather than written out, so the copy's stamp equals the
        // one the manager compares it with.
        info[QStringLiteral("PLBinaryStamp")] = StandaloneGroupManager::executableStamp();
        return info;
    }
    static void writeInfo(const QString& bundle, const QByteArray& bytes) {
        test::writeBytes(bundle + QStringLiteral("/Contents/Info.plist"), bytes);
    }
    static void writeInfo(const QString& bundle, const PropertyList::Dictionary& info) {
        writeInfo(bundle, *PropertyList(info).toXml());
    }
    static void writeConfig(const QString& bundle, const QByteArray& bytes) {
        test::writeBytes(bundle + QStringLiteral("/Contents/Resources/group-config.json"), bytes);
    }
    // A copy as the builder leaves it, at `bundle`.
    static void writeCopy(const QString& bundle, const AppGroup& group) {
        // Writes the identity and the configuration only. There is no executable and no icon,
        // which is enough for the decisions tested here but not for a refresh to succeed.
        writeInfo(bundle, currentInfoFor(group));
        writeConfig(bundle, AgentGroupConfig{group}.encode());
    }

    AppGroup standaloneGroup(const QString& name) {
        AppGroup group = storedGroup(name);
        maintained().setStandalone(group, true);
        // Read back from the store because the local group still carries the flag it had before
        // setStandalone.
        return *stored(group);
    }
    static AppGroup mostUsedGroup() {
        AppGroup group = AppGroup::created(QStringLiteral("Most Used"), QStringLiteral("\u2b50"));
        // The fixed id makes this the Most Used group; the name alone would not, as created() is
        // not given that id.
        group.id = AppGroup::mostUsedID;
        return group;
    }
    static QString identifierOf(const AppGroup& group) {
        return StandaloneGroupManager::agentBundleIdentifier(group);
    }
    QStringList logLines(const QString& level) const {
        QStringList lines;
        for (const QString& line : test::StandaloneLog::lines()) {
            // Matches the level together with its space, then cuts both off: for "info" the text
            // starts at position 5.
            if (line.startsWith(level + QLatin1Char(' '))) {
                lines.append(line.mid(level.size() + 1));
            }
        }
        return lines;
    }

    // Called on whichever thread draws and not guarded by the mutex, so change it only while no
    // refresh is running.
    std::function<void()> tileProbe;

private:
    StandaloneGroupManager* manager_ = nullptr;
    std::mutex tilesMutex_;
    std::vector<std::pair<QString, QThread*>> tileRequests_;
};

// ---- stamps ----

TEST_F(StandaloneMaintenanceTest, StampsAreReadOnlyFromTheGroupsOwnBundle) {
    // Without a dictionary both parts fall back to a question mark, the same text that values of a
    // wrong type give below.
    EXPECT_EQ(StandaloneGroupManager::versionString(nullptr), QStringLiteral("? (?)"));
    EXPECT_EQ(StandaloneGroupManager::currentStamp(),
              QStringLiteral("2.1 (48) @") + StandaloneGroupManager::executableStamp());

    const AppGroup group = storedGroup(QStringLiteral("Work"));
    const AppGroup other = storedGroup(QStringLiteral("Other"));
    const QString elsewhere = home.path(QStringLiteral("Elsewhere/Work.app"));
    // An empty stamp means there is no readable bundle of this group's own at the path. A stamp
    // ending in "@none" means the bundle is the group's but carries no usable build stamp. The
    // cases keep these two answers apart.
    const struct {
        const char* what;
        std::function<void(const QString& bundle)> make;
        std::optional<QString> stamp;
    } cases[] = {
        {"missing", [](const QString&) {}, std::nullopt},
        {"not a dictionary",
         [](const QString& bundle) {
             // A well-formed property list whose root is an array, so parsing succeeds and the
             // check of the root's type has to turn it down.
             writeInfo(bundle, *PropertyList(PropertyList::Array{PropertyList("x")}).toXml());
         },
         std::nullopt},
        {"garbage", [](const QString& bundle) { writeInfo(bundle, "\x01garbage<plist"); },
         std::nullopt},
        {"no PLBinaryStamp",
         [&](const QString& bundle) {
             PropertyList::Dictionary info = currentInfoFor(group);
             info.erase(QStringLiteral("PLBinaryStamp"));
             writeInfo(bundle, info);
         },
         QStringLiteral("2.1 (48) @none")},
        {"a stamp and versions that are not text",
         [&](const QString& bundle) {
             PropertyList::Dictionary info = infoFor(group);
             // A number 48 is not the text "48": it reads as a question mark and is not converted.
             info[QStringLiteral("CFBundleVersion")] = 48;
             info[QStringLiteral("PLBinaryStamp")] = 1700000000;
             writeInfo(bundle, info);
         },
         QStringLiteral("? (?) @none")},
        {"an older build",
         [&](const QString& bundle) {
             PropertyList::Dictionary info = currentInfoFor(group);
             // Reading reports the stamp as it stands, even when it differs from the current one;
             // judging staleness is left to the caller.
             info[QStringLiteral("PLBinaryStamp")] = "1600000000";
             writeInfo(bundle, info);
         },
         QStringLiteral("2.1 (48) @1600000000")},
        {"equal", [&](const QString& bundle) { writeInfo(bundle, currentInfoFor(group)); },
         StandaloneGroupManager::currentStamp()},
        {"another group's bundle under the name",
         [&](const QString& bundle) { writeInfo(bundle, currentInfoFor(other)); }, std::nullopt},
        {"a link to the group's bundle",
         [&](const QString& bundle) {
             // The identifier behind the link is the right one, so only the link itself can be the
             // reason for the empty answer.
             writeInfo(elsewhere, currentInfoFor(group));
             QDir().mkpath(groupsFolder());
             ASSERT_TRUE(QFile::link(elsewhere, bundle));
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder, or "missing" and the rejected bundles could be
        // answered by a leftover.
        QDir(groupsFolder()).removeRecursively();
        c.make(bundleOf(group));
        EXPECT_EQ(maintained().installedStamp(group), c.stamp);
    }
}

// ---- rebuilding stale copies ----

TEST_F(StandaloneMaintenanceTest, StaleCopiesAreEndedAndRebuiltInOrder) {
    // The groups are stored in this order, and the expected journal follows it. Each one stands
    // for a different reason to rebuild a copy or leave it.
    const AppGroup current = standaloneGroup(QStringLiteral("Current"));
    const AppGroup currentRunning = standaloneGroup(QStringLiteral("Current running"));
    const AppGroup missing = standaloneGroup(QStringLiteral("Missing"));
    const AppGroup staleRunning = standaloneGroup(QStringLiteral("Stale running"));
    const AppGroup unstamped = standaloneGroup(QStringLiteral("Unstamped"));
    const AppGroup plain = storedGroup(QStringLiteral("Not standalone"));
    const AppGroup foreign = standaloneGroup(QStringLiteral("Foreign"));
    const AppGroup foreignOwner = storedGroup(QStringLiteral("Owner"));

    writeCopy(bundleOf(current), current);
    writeCopy(bundleOf(currentRunning), currentRunning);
    PropertyList::Dictionary older = currentInfoFor(staleRunning);
    // Only the build number differs, 47 against 48, and that alone makes the copy stale.
    older[QStringLiteral("CFBundleVersion")] = "47";
    writeInfo(bundleOf(staleRunning), older);
    PropertyList::Dictionary unstampedInfo = currentInfoFor(unstamped);
    unstampedInfo.erase(QStringLiteral("PLBinaryStamp"));
    writeInfo(bundleOf(unstamped), unstampedInfo);
    // This copy has no version or stamp and would be stale; it is passed over because its group is
    // not standalone.
    writeInfo(bundleOf(plain), infoFor(plain));
    // Another group's copy under this group's file name: the build would refuse it, so the
    // running copy of this group is not ended for nothing.
    writeCopy(bundleOf(foreign), foreignOwner);
    workspace->addRunning(identifierOf(currentRunning), 101);
    workspace->addRunning(identifierOf(staleRunning), 102);
    workspace->addRunning(identifierOf(foreign), 103);
    // A second instance of the same copy, listed after another group's, so ending only the first
    // match would show up in the journal.
    workspace->addRunning(identifierOf(staleRunning), 104);

    maintained().refreshStaleAgents();

    // Forced quits and rebuilds share one journal, which proves that both instances, 102 and 104,
    // are ended before their copy is rebuilt. Only the copy that was running is rebuilt with
    // launch; the missing and the unstamped one are rebuilt without.
    EXPECT_EQ(
        workspace->journal()->calls(),
        (QStringList{
            QStringLiteral("detach Missing no launch"),
            QStringLiteral("forceTerminate ") + identifierOf(staleRunning) + QStringLiteral(" 102"),
            QStringLiteral("forceTerminate ") + identifierOf(staleRunning) + QStringLiteral(" 104"),
            QStringLiteral("detach Stale running launch"),
            QStringLiteral("detach Unstamped no launch")}));
    EXPECT_EQ(logLines(QStringLiteral("warning")),
              QStringList{bundleOf(foreign) +
                          QStringLiteral(" is not the bundle of Foreign; it is not rebuilt")});
}

TEST_F(StandaloneMaintenanceTest, TheViewsServiceAsksTheBuilderForTheRebuild) {
    services.install<StandaloneService>(std::make_unique<StandaloneGroupService>());
    // Also builds and installs the manager, which has to exist before the service is asked to
    // refresh.
    const AppGroup missing = standaloneGroup(QStringLiteral("Missing"));
    StandaloneService::shared().refreshStaleAgents();
    EXPECT_EQ(workspace->journal()->calls(),
              QStringList{QStringLiteral("detach Missing no launch")});
}

// ---- icon refresh ----

TEST_F(StandaloneMaintenanceTest, IconRefreshOnlyTouchesAStandaloneGroupsOwnCopyThatDoesNotRun) {
    const AppGroup other = storedGroup(QStringLiteral("Other"));
    const QString elsewhere = home.path(QStringLiteral("Elsewhere/Linked.app"));
    const struct {
        const char* what;
        bool standalone;
        bool running;
        std::function<void(const QString& bundle, const AppGroup& group)> make;
        // True when the refresh gets as far as drawing, not when it succeeds; none of these cases
        // ends with a new icon.
        bool refreshed;
    } cases[] = {
        {"own copy", true, false, writeCopy, true},
        {"not standalone", false, false, writeCopy, false},
        {"running", true, true, writeCopy, false},
        {"no bundle", true, false, [](const QString&, const AppGroup&) {}, false},
        {"another group's copy", true, false,
         [&](const QString& bundle, const AppGroup&) { writeCopy(bundle, other); }, false},
        {"a link to its own copy", true, false,
         [&](const QString& bundle, const AppGroup& group) {
             writeCopy(elsewhere, group);
             QDir().mkpath(groupsFolder());
             ASSERT_TRUE(QFile::link(elsewhere, bundle));
         },
         false},
    };
    int pid = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppGroup group = storedGroup(QString::fromLatin1(c.what));
        // The flag is set on this local group and not in the store, so the cases show that
        // refreshIcon goes by the group it is handed.
        group.isStandalone = c.standalone;
        c.make(bundleOf(group), group);
        if (c.running) {
            workspace->addRunning(identifierOf(group), ++pid);
        }
        // Taken after the case has written its copy, so any later difference comes from the
        // refresh itself.
        const auto before = test::snapshot(groupsFolder());
        test::StandaloneLog::lines().clear();

        maintained().refreshIcon(group);

        EXPECT_EQ(iconsDrawn().contains(group.name), c.refreshed);
        // The program here has no signing tool: a refresh that got that far fails there, is
        // logged and leaves the copy as it was.
        EXPECT_EQ(
            logLines(QStringLiteral("error")),
            c.refreshed
                ? QStringList{QStringLiteral("refreshIcon failed for ") + group.name +
                              QStringLiteral(": ") +
                              CodesignError::toolMissing(StandaloneGroupManager::signingToolPath())
                                  .description()}
                : QStringList());
        EXPECT_EQ(test::snapshot(groupsFolder()), before);
        // Registering comes after signing, so a refresh that fails at signing must leave the
        // registry alone as well.
        EXPECT_TRUE(registry->calls().isEmpty());
    }
    // A failed refresh must also clear away the working files it made outside the groups' folder.
    EXPECT_TRUE(
        QDir(temporaryFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(StandaloneMaintenanceTest, IconRefreshHoldsTheBundlesLockWhileItDraws) {
    const AppGroup group = standaloneGroup(QStringLiteral("Work"));
    writeCopy(bundleOf(group), group);
    const QString lock = maintained().lockPath(bundleOf(group));
    std::vector<bool> held;
    // Tries the lock from a second descriptor at each tile. An exclusive lock held by the manager
    // makes the try fail with EWOULDBLOCK, although both are in one process.
    tileProbe = [&] {
        platform::FileLock other(lock);
        held.push_back(other.isOpen() && !other.tryLockExclusively() && errno == EWOULDBLOCK);
    };
    maintained().refreshIcon(group);
    // One refresh draws seven tiles, and the lock has to be held at each of them, not just at the
    // first.
    EXPECT_EQ(held, std::vector<bool>(7, true));

    // Someone else's hold on the lock is waited for.
    platform::FileLock holder(lock);
    ASSERT_TRUE(holder.lockExclusively());
    held.clear();
    // The probe is removed before the thread starts, since that thread would read it without a
    // guard.
    tileProbe = {};
    std::atomic<bool> done = false;
    // From here to the join only EXPECT is used: leaving the test early would destroy a running
    // std::thread, which ends the program.
    std::thread refresh([&] {
        maintained().refreshAllIcons({group}, {});
        done = true;
    });
    // Gives the thread time to reach the lock. It must still be waiting there, with the tile count
    // at the first refresh's seven.
    QThread::msleep(200);
    EXPECT_FALSE(done) << "the refresh went on while another held the lock";
    EXPECT_EQ(tileCount(), 7) << "only the first refresh drew";
    ::flock(holder.descriptor(), LOCK_UN);
    // Joining is possible only after the unlock above; in the other order both threads would wait
    // forever. The second refresh then adds its seven tiles, making 14.
    refresh.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(tileCount(), 14);
}

TEST_F(StandaloneMaintenanceTest, AQuittingCopyGetsItsIconRefreshed) {
    const AppGroup work = standaloneGroup(QStringLiteral("Work"));
    const AppGroup twice = standaloneGroup(QStringLiteral("Twice"));
    AppGroup dropped = standaloneGroup(QStringLiteral("No longer standalone"));
    // Has a valid identifier and a copy on disk but was not put in the store, so finding its group
    // must fail.
    const AppGroup unknown = AppGroup::created(QStringLiteral("Unknown"), QStringLiteral("x"));
    for (const AppGroup& group : {work, twice, dropped, unknown}) {
        writeCopy(bundleOf(group), group);
    }
    // Done after the copy was written, so the copy alone looks like a standalone group's and only
    // the store says otherwise.
    maintained().setStandalone(dropped, false);
    maintained().startObservingAgentQuits();
    // Asking twice must not attach two observers; a second one would refresh Work twice and give
    // 14 tiles instead of 7.
    maintained().startObservingAgentQuits();

    const struct {
        const char* what;
        std::optional<QString> identifier;
        bool stillRunning;
        QStringList drawn;
    } cases[] = {
        {"no identifier", std::nullopt, false, {}},
        {"not a copy", QStringLiteral("org.gnome.Calculator"), false, {}},
        {"a copy of a group no longer stored", identifierOf(unknown), false, {}},
        {"a copy of a group no longer standalone", identifierOf(dropped), false, {}},
        {"one of two running instances", identifierOf(twice), true, {}},
        {"the copy of a standalone group", identifierOf(work), false, {QStringLiteral("Work")}},
    };
    int pid = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        workspace->launch(c.identifier, ++pid);
        if (c.stillRunning) {
            // A second instance under a process number 1000 higher. For this case 305 quits while
            // 1305 goes on, and a copy still in use must keep its icon.
            workspace->launch(c.identifier, pid + 1000);
        }
        workspace->quit(pid);
        EXPECT_EQ(iconsDrawn(), c.drawn);
    }
    EXPECT_EQ(tileCount(), 7) << "one refresh, however often the observer was asked for";
}

// ---- stranded copies ----

TEST_F(StandaloneMaintenanceTest, OnlyTheMostUsedGroupsCopiesThatDoNotRunAreRemoved) {
    const AppGroup mostUsed = mostUsedGroup();
    const AppGroup work = storedGroup(QStringLiteral("Work"));
    const QString elsewhere = home.path(QStringLiteral("Elsewhere/Most Used.app"));
    // The lock files are the only thing a look may leave.
    auto withoutLocks = [](std::map<QString, QByteArray> tree) {
        std::erase_if(tree, [](const auto& entry) {
            return entry.first.contains(QStringLiteral("/Pellora/locks"));
        });
        return tree;
    };
    const struct {
        const char* what;
        QString name;
        std::function<void(const QString& item)> make;
        bool running;
        bool removed;
    } cases[] = {
        {"a copy that does not run", QStringLiteral("Most Used.app"),
         [&](const QString& item) { writeCopy(item, mostUsed); }, false, true},
        {"under an older name", QStringLiteral("Popular.app"),
         [&](const QString& item) { writeCopy(item, mostUsed); }, false, true},
        {"a copy that runs", QStringLiteral("Most Used.app"),
         [&](const QString& item) { writeCopy(item, mostUsed); }, true, false},
        {"an undecodable configuration", QStringLiteral("Most Used.app"),
         [&](const QString& item) {
             writeInfo(item, currentInfoFor(mostUsed));
             // The identifier is right but the JSON breaks off in the middle of the id, so the
             // group cannot be confirmed and the copy must stay.
             writeConfig(item, "{\"group\": {\"id\": \"00000000-0000-0000-0000-00000000");
         },
         false, false},
        {"a configuration far too large to be one", QStringLiteral("Most Used.app"),
         [&](const QString& item) {
             writeInfo(item, currentInfoFor(mostUsed));
             // Adds 2,097,152 spaces after a valid configuration. White space at the end is still
             // legal JSON, so it is the size, not the content, that rules this file out.
             writeConfig(item, AgentGroupConfig{mostUsed}.encode() + QByteArray(2 << 20, ' '));
         },
         false, false},
        {"no configuration", QStringLiteral("Most Used.app"),
         [&](const QString& item) { writeInfo(item, currentInfoFor(mostUsed)); }, false, false},
        {"not an application", QStringLiteral("Most Used.app.old"),
         [&](const QString& item) { writeCopy(item, mostUsed); }, false, false},
        {"another group's copy", QStringLiteral("Work.app"),
         [&](const QString& item) { writeCopy(item, work); }, false, false},
        {"a Most Used configuration in another group's bundle", QStringLiteral("Work.app"),
         [&](const QString& item) {
             // The two sources disagree: the identifier names Work and the configuration names
             // Most Used. Removal needs both to name the Most Used group.
             writeInfo(item, currentInfoFor(work));
             writeConfig(item, AgentGroupConfig{mostUsed}.encode());
         },
         false, false},
        {"a link to a copy", QStringLiteral("Most Used.app"),
         [&](const QString& item) {
             // The link's target is a complete copy, yet neither it nor the link may be removed.
             // The snapshot covers the whole home folder and so the target too.
             writeCopy(elsewhere, mostUsed);
             ASSERT_TRUE(QFile::link(elsewhere, item));
         },
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(groupsFolder()).removeRecursively();
        QDir(home.path(QStringLiteral("Elsewhere"))).removeRecursively();
        QDir().mkpath(groupsFolder());
        test::StandaloneLog::lines().clear();
        const QString item = groupsFolder() + QLatin1Char('/') + c.name;
        c.make(item);
        const auto before = withoutLocks(test::snapshot(home.root()));
        // The registry's calls pile up over the cases; only those from this position on belong to
        // the current one.
        const int unregistered = int(registry->calls().size());

        // The running copies are handed in as a set of identifiers. No instance is added to the
        // workspace, so this set alone protects the copy.
        maintained().removeStrandedAgents(c.running ? QSet<QString>{identifierOf(mostUsed)}
                                                    : QSet<QString>{});

        // exists() follows links and is false for one whose target is gone, so a link is also
        // looked for by itself.
        EXPECT_EQ(QFileInfo::exists(item) || QFileInfo(item).isSymLink(), !c.removed);
        EXPECT_EQ(registry->calls().mid(unregistered),
                  c.removed ? QStringList{QStringLiteral("unregister ") + identifierOf(mostUsed)}
                            : QStringList());
        EXPECT_EQ(logLines(QStringLiteral("info")),
                  c.removed
                      ? QStringList{QStringLiteral("removing stranded synthetic agent: ") + c.name}
                      : QStringList());
        if (!c.removed) {
            EXPECT_TRUE(withoutLocks(test::snapshot(home.root())) == before);
        }
    }
}

TEST_F(StandaloneMaintenanceTest, AFolderThatCannotBeListedIsLeftAlone) {
    const QString item = groupsFolder() + QStringLiteral("/Most Used.app");
    writeCopy(item, mostUsedGroup());
    // Even the superuser cannot list a file.
    ASSERT_TRUE(QFile::rename(home.path(QStringLiteral("Applications")),
                              home.path(QStringLiteral("Kept"))));
    // A plain file now stands where the parent folder was, so listing fails for any user. Failure
    // to list must not be taken for an empty or a stale folder.
    test::writeBytes(home.path(QStringLiteral("Applications")), "not a folder");
    maintained().removeStrandedAgents({});
    EXPECT_TRUE(QFileInfo::exists(home.path(QStringLiteral("Kept/Pellora Groups/Most Used.app"))));
    ASSERT_TRUE(QFile::remove(home.path(QStringLiteral("Applications"))));
    ASSERT_TRUE(QFile::rename(home.path(QStringLiteral("Kept")),
                              home.path(QStringLiteral("Applications"))));

    // The superuser passes permission bits, so mode 0 would not stop the listing and the copy
    // would be removed.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(groupsFolder()).constData(), 0), 0);
        maintained().removeStrandedAgents({});
        ::chmod(QFile::encodeName(groupsFolder()).constData(), 0755);
        // Checked only once the permissions are back, since a path inside a folder of mode 0
        // cannot be looked up.
        EXPECT_TRUE(QFileInfo::exists(item));
    }
    EXPECT_TRUE(registry->calls().isEmpty());
}

TEST_F(StandaloneMaintenanceTest, RemovalHoldsTheBundlesLock) {
    auto probing = std::make_unique<ProbingRegistry>();
    // Ownership moves to the services on the next line; the reference stays valid because the
    // object itself is not moved. The install must come before the first call of maintained(),
    // which binds the registry.
    ProbingRegistry& registryProbe = *probing;
    services.install<platform::ApplicationRegistry>(std::move(probing));
    const QString item = groupsFolder() + QStringLiteral("/Most Used.app");
    writeCopy(item, mostUsedGroup());
    std::optional<bool> held;
    registryProbe.probe = [&] {
        platform::FileLock other(maintained().lockPath(item));
        held = other.isOpen() && !other.tryLockExclusively() && errno == EWOULDBLOCK;
    };
    maintained().removeStrandedAgents({});
    EXPECT_FALSE(QFileInfo::exists(item));
    // Also fails if the probe did not run, because an empty optional is not equal to true.
    EXPECT_EQ(held, true);
}

// ---- the start-up work on the pool ----

TEST_F(StandaloneMaintenanceTest, StartUpWorkRunsOnThePoolOnCopiesTakenOnTheMainThread) {
    // The real dispatcher gives a real pool; both services are replaced before the first helper
    // builds the manager with them.
    services.install<platform::Dispatch>(std::make_unique<platform::QtDispatch>());
    auto checking = std::make_unique<ThreadCheckingWorkspace>();
    ThreadCheckingWorkspace& threads = *checking;
    services.install<platform::Workspace>(std::move(checking));
    // maintained() takes the journal from this pointer, so it has to name the new workspace before
    // the manager is built.
    workspace = &threads;
    const AppGroup running = standaloneGroup(QStringLiteral("Running"));
    const AppGroup idle = standaloneGroup(QStringLiteral("Idle"));
    writeCopy(bundleOf(running), running);
    writeCopy(bundleOf(idle), idle);
    const QString stranded = groupsFolder() + QStringLiteral("/Most Used.app");
    writeCopy(stranded, mostUsedGroup());
    threads.addRunning(identifierOf(running), 401);

    // The groups and the running copies must be read before this call returns. Emptying the store
    // right afterwards would otherwise leave no group to refresh.
    maintained().startBackgroundMaintenance();
    // The list the pool works on was taken before: a later change does not reach it.
    services.get<ConfigManager>().setGroups({});

    // The removal is the last step waited for. The icons are checked next without another wait, so
    // the test relies on the icon pass coming before the removal.
    ASSERT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(stranded); }));
    // Running is left out because instance 401 was in the list taken at the start.
    EXPECT_EQ(iconsDrawn(), QStringList{QStringLiteral("Idle")});
    EXPECT_EQ(tileThreads().count(QThread::currentThread()), 0u);
    // Drawing belongs on the pool, but the running list may be read on the main thread only; the
    // two checks cover both halves.
    EXPECT_FALSE(threads.offMain);
}

// ---- real copies of the built program ----

// Copies built from a copy of the program's bundle with the real signing tool and rsync.
class StandaloneRefreshTest : public test::StandaloneTest {
protected:
    StandaloneRefreshTest() {
        copyProgramBundle(program);
        installMainBundle(program);
    }

    // Tiles coloured after the group's emoji, each request seen by the probe first.
    StandaloneGroupManager& refreshing() {
        return manager([this](const AppGroup& group, double size) {
            if (probe) {
                probe();
            }
            // Two clearly different colours let a test read from one pixel whether an icon was
            // drawn before or after the emoji changed.
            const QColor color = group.emoji == QStringLiteral("\u2b50") ? QColor(30, 144, 255)
                                                                         : QColor(220, 20, 60);
            return test::flatTiles(color)(group, size);
        });
    }

    AppGroup builtGroup(const QString& name) {
        const AppGroup group = storedGroup(name);
        // Built without launch, so the flag is stored at once and the group read back at the end
        // is already standalone. The signature is verified here so that a later failure can be put
        // down to the refresh under test.
        refreshing().detach(group, false);
        EXPECT_EQ(verify(refreshing().agentBundlePath(group)), 0)
            << test::StandaloneLog::lines().join('\n').toStdString();
        return *stored(group);
    }

    // A new version of the program.
    void setProgramVersion(const char* version) {
        std::optional<PropertyList::Dictionary> info = infoOf(program);
        ASSERT_TRUE(info);
        (*info)[QStringLiteral("CFBundleVersion")] = version;
        test::writeBytes(program + QStringLiteral("/Contents/Info.plist"),
                         *PropertyList(*info).toXml());
        // Installed again after the rewrite so that currentStamp reports the new version; the
        // copies built earlier then no longer match it.
        installMainBundle(program);
    }

    int registrations() const { return int(registry->calls().size()); }

    const QString program = home.path(QStringLiteral("Build/Pellora.app"));
    std::function<void()> probe;
};

TEST_F(StandaloneRefreshTest, ANewProgramRebuildsEachCopyOnceAndTheNextStartNothing) {
    const AppGroup idle = builtGroup(QStringLiteral("Idle"));
    const AppGroup running = builtGroup(QStringLiteral("Running"));
    const AppGroup plain = storedGroup(QStringLiteral("Plain"));
    workspace->addRunning(StandaloneGroupManager::agentBundleIdentifier(running), 501);
    // Building registers each copy too, so later checks count from here.
    const int built = registrations();

    refreshing().refreshStaleAgents();
    EXPECT_EQ(registrations(), built) << "copies of this program are left as they are";
    EXPECT_TRUE(workspace->journal()->calls().isEmpty());

    setProgramVersion("99");
    refreshing().refreshStaleAgents();
    // Goes one second past the longest wait for the old copy, so the queued start of the running
    // one has happened whether or not the old instance was seen to quit.
    dispatch->advance(StandaloneGroupManager::quitPatience + 1);
    // One registration for each of the two copies, in the order of the store, means each was
    // rebuilt exactly once.
    EXPECT_EQ(
        registry->calls().mid(built),
        (QStringList{
            QStringLiteral("register ") + StandaloneGroupManager::agentBundleIdentifier(idle),
            QStringLiteral("register ") + StandaloneGroupManager::agentBundleIdentifier(running)}));
    EXPECT_TRUE(workspace->journal()->calls().contains(
        QStringLiteral("forceTerminate ") + StandaloneGroupManager::agentBundleIdentifier(running) +
        QStringLiteral(" 501")));
    ASSERT_EQ(workspace->openRequests().size(), 1u) << "only the copy that ran is started again";
    EXPECT_EQ(workspace->openRequests().front().application,
              QUrl::fromLocalFile(refreshing().agentBundlePath(running)));
    for (const AppGroup& group : {idle, running}) {
        EXPECT_EQ(refreshing().installedStamp(group), StandaloneGroupManager::currentStamp());
        EXPECT_EQ(verify(refreshing().agentBundlePath(group)), 0);
    }
    EXPECT_FALSE(QFileInfo::exists(refreshing().agentBundlePath(plain)));

    const int rebuilt = registrations();
    // The rebuilt copies carry the new stamp, so a second pass must find nothing to do. Without
    // that, each start of the program would rebuild them all.
    refreshing().refreshStaleAgents();
    dispatch->advance(StandaloneGroupManager::quitPatience + 1);
    EXPECT_EQ(registrations(), rebuilt);
    EXPECT_EQ(workspace->openRequests().size(), 1u);
}

TEST_F(StandaloneRefreshTest, AnIconRefreshRewritesOnlyTheIconsAndTheManifest) {
    AppGroup group = builtGroup(QStringLiteral("Work"));
    const QString bundle = refreshing().agentBundlePath(group);
    const auto before = test::snapshot(bundle);
    const int built = registrations();

    // Changed on the local group only. The copy's configuration still holds the old emoji, and the
    // check of the kept files below shows that an icon refresh does not rewrite it.
    group.emoji = QStringLiteral("\U0001F680");
    refreshing().refreshIcon(group);

    const auto after = test::snapshot(bundle);
    QStringList changed;
    // Finds files that were changed or removed; the next loop adds the new ones, so together they
    // cover each kind of difference.
    for (const auto& [path, bytes] : before) {
        if (!after.count(path) || after.at(path) != bytes) {
            changed.append(path);
        }
    }
    for (const auto& entry : after) {
        if (!before.count(entry.first)) {
            changed.append(entry.first);
        }
    }
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(changed.isEmpty());
    for (const QString& path : changed) {
        EXPECT_TRUE(path == QStringLiteral("/Contents/Resources/AppIcon.icns") ||
                    path.startsWith(QStringLiteral("/Contents/Resources/AppIcon-")) ||
                    path.startsWith(QStringLiteral("/Contents/_CodeSignature/")))
            << path.toStdString();
    }
    EXPECT_TRUE(changed.contains(QStringLiteral("/Contents/Resources/AppIcon.icns")));
    for (const char* kept : {"/Contents/Info.plist", "/Contents/Resources/group-config.json"}) {
        EXPECT_EQ(after.at(QString::fromLatin1(kept)), before.at(QString::fromLatin1(kept)))
            << kept;
    }
    EXPECT_EQ(verify(bundle), 0);
    // The desktop entry shows the new icon.
    EXPECT_EQ(registry->calls().mid(built),
              QStringList{QStringLiteral("register ") +
                          StandaloneGroupManager::agentBundleIdentifier(group)});
    const QString icon =
        registry->record(StandaloneGroupManager::agentBundleIdentifier(group))->iconPath;
    // Cutting off the bundle's path gives the form used as a key in the snapshot, such as
    // "/Contents/Resources/AppIcon.icns". The registered icon must be a file that the refreshed
    // copy contains.
    EXPECT_TRUE(after.count(icon.mid(bundle.size()))) << icon.toStdString();
    // The rocket is not the star, so the tile maker chose this colour; finding it proves that the
    // registered file holds the new drawing.
    EXPECT_EQ(QImage(icon).pixelColor(256, 256), QColor(220, 20, 60));
    EXPECT_TRUE(QDir(temporaryFolder()).isEmpty());
}

TEST_F(StandaloneRefreshTest, TwoRefreshesOfOneCopyNeverOverlap) {
    const AppGroup group = builtGroup(QStringLiteral("Work"));
    std::atomic<int> inside = 0;
    std::atomic<int> most = 0;
    std::atomic<int> drawn = 0;
    // Counts how many draws are under way at once. Two overlapping refreshes would raise the count
    // to 2, and the highest value is kept.
    probe = [&] {
        const int now = ++inside;
        most = std::max(most.load(), now);
        ++drawn;
        // Stretches each draw so that an overlap is likely to be caught: seven tiles keep one
        // refresh busy for at least 105 milliseconds.
        QThread::msleep(15);
        --inside;
    };

    // The start-up refresh on the pool and a quitting copy's on the main thread.
    std::thread pool([&] { refreshing().refreshAllIcons({group}, {}); });
    refreshing().refreshIcon(group);
    pool.join();

    // Two refreshes of seven tiles each: the one that had to wait was carried out afterwards and
    // not dropped.
    EXPECT_EQ(drawn, 14);
    EXPECT_EQ(most, 1);
    EXPECT_EQ(verify(refreshing().agentBundlePath(group)), 0);
    // Both refreshes end without a logged error, so waiting for the lock is not treated as a
    // failure.
    EXPECT_TRUE(test::StandaloneLog::lines().isEmpty())
        << test::StandaloneLog::lines().join('\n').toStdString();
}

}  // namespace
}  // namespace pellora
