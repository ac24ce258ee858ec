/*
 * Exercises the delegate's start-up, relaunch, defaults migration, repaint notices and menu
 * actions with fakes in place of the dispatcher, the distributed notices and the application
 * registry. The recorders handed to the delegate share one journal of text entries, which the
 * tests compare with expected lists. A test first chooses its role by installing a main or an
 * agent bundle and then asks for the delegate, which is built on first use. Deferred work runs
 * only when a test drains the fake dispatcher, so calls made at once and calls made later can be
 * told apart. Taking the journal also empties it.
 */
#include "app/AppDelegate.h"
#include "app/StartUpRecorders.h"
#include "fakes/FakeApplicationRegistry.h"
#include "fakes/FakeDispatch.h"
#include "fakes/FakeDistributedNotificationCenter.h"
#include "fakes/MemoryDefaultsStorage.h"
#include "platform/ApplicationLifecycle.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "standalone/AgentGroupConfig.h"
#include "store/SharedDefaults.h"
#include "store/UuidText.h"
#include "support/TestContext.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace pellora {
namespace {

using test::StartUpJournal;

// Numbers the applications from 1, so a count of 2 gives org.example.app1 and org.example.app2,
// identifiers the menu action test relies on; a count of 0 gives a group without applications.
AppGroup groupNamed(const QString& name, int apps) {
    QList<AppItem> items;
    for (int i = 1; i <= apps; ++i) {
        items.append(
            AppItem{QStringLiteral("App %1").arg(i), QStringLiteral("org.example.app%1").arg(i)});
    }
    return AppGroup::created(name, QStringLiteral("\U0001F4BC"), items);
}

// Creates missing directories and replaces old content. The file closes on return, so a reader
// that opens it next sees every byte. A failed open ends only this helper, not the test that
// called it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class AppDelegateTest : public test::ContextTest {
protected:
    AppDelegateTest() {
        services.install<platform::Dispatch>(std::unique_ptr<platform::Dispatch>(dispatch));
        services.install<platform::DistributedNotificationCenter>(
            std::unique_ptr<platform::DistributedNotificationCenter>(distributed));
        services.install<platform::ApplicationRegistry>(
            std::unique_ptr<platform::ApplicationRegistry>(registry));
        launch.groupsFile = home.dataHome() + QStringLiteral("/Pellora/groups.json");
        // The window icon belongs to the whole process and outlives a fixture, so one left by an
        // earlier agent would spoil the check that the main program sets none.
        QGuiApplication::setWindowIcon(QIcon());
    }

    // The main program's bundle, or a standalone copy of `group` (its configuration written
    // when given).
    void runAsMain() {
        services.install<platform::MainBundle>(
            std::make_unique<platform::MainBundle>(platform::Bundle(
                home.path(QStringLiteral("Pellora.app")),
                {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.ostrel.pellora")}},
                home.path(QStringLiteral("Pellora.app/Contents/MacOS/Pellora")))));
    }
    // Without a configuration this writes nothing and also removes nothing: a file from an earlier
    // case in the same test stays, so tests that need it gone delete it themselves.
    QString runAsAgent(const AppGroup& group, const std::optional<QByteArray>& config) {
        const QString bundle = home.path(QStringLiteral("Group.app"));
        if (config) {
            writeFile(bundle + QStringLiteral("/Contents/Resources/group-config.json"), *config);
        }
        // The bundle identifier carries the group's id in its upper-case form, whether or not a
        // configuration is written.
        const QString identifier = QStringLiteral("com.pellora.agent.") + uuidString(group.id);
        services.install<platform::MainBundle>(std::make_unique<platform::MainBundle>(
            platform::Bundle(bundle, {{QStringLiteral("CFBundleIdentifier"), identifier}},
                             bundle + QStringLiteral("/Contents/MacOS/Pellora"))));
        return identifier;
    }
    QString runAsAgent(const AppGroup& group) {
        return runAsAgent(group, AgentGroupConfig{group}.encode());
    }
    void writeGroupsFile(const QList<AppGroup>& groups) {
        writeFile(launch.groupsFile, AppGroup::encodeList(groups));
    }

    // Built late so that a test can install its bundle and fill the recorders first. After
    // delegate_.reset() the next call builds a new one, which is how the tables get a fresh
    // delegate for a case.
    AppDelegate& delegate() {
        if (!delegate_) {
            delegate_ = std::make_unique<AppDelegate>(
                AppDelegate::Parts{launch, maintenance, agentContent,
                                   [this] {
                                       // The delegate takes ownership of the panel; the fixture
                                       // keeps only a plain pointer to it.
                                       auto made = std::make_unique<test::RecordingPanel>(journal);
                                       panel = made.get();
                                       return std::unique_ptr<PanelControl>(std::move(made));
                                   },
                                   *dispatch});
        }
        return *delegate_;
    }

    // The constructor hands these three fakes to the services, which own them from then on; the
    // plain pointers stay so that tests can drive and inspect them.
    test::FakeDispatch* dispatch = new test::FakeDispatch;
    test::FakeDistributedNotificationCenter* distributed =
        new test::FakeDistributedNotificationCenter;
    test::FakeApplicationRegistry* registry = new test::FakeApplicationRegistry;
    StartUpJournal journal;
    test::RecordingLaunchServices launch{journal};
    test::RecordingMaintenance maintenance{journal};
    test::RecordingAgentContent agentContent{journal};
    test::RecordingPanel* panel = nullptr;
    // Declared last so that it is destroyed first: the delegate refers to the recorders above,
    // which must still exist while it goes.
    std::unique_ptr<AppDelegate> delegate_;
};

// The steps reach the parts in their fixed order; the show waits for start-up to return, and
// an agent makes no tray item, no updater and no standalone calls.
TEST_F(AppDelegateTest, StartsUpInTheFixedOrderAsMainAndAsAgent) {
    const AppGroup group = groupNamed(QStringLiteral("Work"), 2);
    const struct {
        bool agent;
        QStringList duringStartUp;
        QStringList afterwards;
    } cases[] = {
        {false,
         {"usage tracker", "status item", "refresh stale", "observe quits", "updater",
          "window observer", "panel window", "hot keys", "observe groups"},
         {"activate", "panel show", "refresh icons 1", "remove stranded 1"}},
        {true,
         {"usage tracker", "reload settings", "panel provider", "agent view Work 2",
          "panel content", "panel size 200x80", "tile Work 512", "window observer", "panel window",
          "hot keys"},
         {"activate", "panel show"}},
    };
    int finished = 0;
    platform::NotificationCenter::shared().addObserver(
        QString(platform::applicationDidFinishLaunchingNotification),
        [&finished](const platform::Notification&) { ++finished; });

    // The main case has to come first: the agent case sets the process-wide window icon, and the
    // last check expects none for the main program.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.agent ? "agent" : "main");
        finished = 0;
        delegate_.reset();
        // Drops what the previous delegate left behind, so that the list compared below holds this
        // start-up alone.
        journal.take();
        launch.storeGroups = {group};
        if (c.agent) {
            runAsAgent(group);
        } else {
            runAsMain();
        }
        // Only the difference counts, as the same fake serves both cases: an agent adds one
        // distributed observer, the main program none.
        const std::size_t observers = distributed->observerCount();
        delegate().startUp();
        EXPECT_EQ(journal.take(), c.duringStartUp);
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(distributed->observerCount() - observers, c.agent ? 1u : 0u);

        // The queues are drained in the order the expected list has them: "activate" and "panel
        // show" come from the main queue, the icon refresh and the removal of stranded agents from
        // the pool.
        dispatch->runMainQueue();
        dispatch->runGlobalWork();
        EXPECT_EQ(journal.take(), c.afterwards);
        EXPECT_EQ(QGuiApplication::windowIcon().isNull(), !c.agent);
    }
}

// A quit while start-up work runs on the pool: the delegate goes only after that work, which
// uses the maintenance that goes with it; work that has not started by then never starts.
TEST_F(AppDelegateTest, GoesOnlyAfterItsRunningPoolWorkAndDropsWorkNotStarted) {
    runAsMain();
    launch.storeGroups = {groupNamed(QStringLiteral("Work"), 1)};
    delegate().startUp();
    // Start-up has queued its pool work by now, but nothing has run it yet, so the delegate goes
    // while the work is still waiting.
    delegate_.reset();
    journal.take();
    // The job is still in the queue and counts as one that ran, yet the empty journal shows that
    // it did nothing once its delegate was gone.
    EXPECT_EQ(dispatch->runGlobalWork(), 1);
    EXPECT_TRUE(journal.take().isEmpty());

    // Holds the pool work in its first step until the test lets go, and marks the end of its last
    // step. A promise can be fulfilled only once, so this object serves a single run of the work.
    struct SlowMaintenance : test::RecordingMaintenance {
        using RecordingMaintenance::RecordingMaintenance;
        void refreshAllIcons(const QList<AppGroup>& groups, const QSet<QString>& running) override {
            entered.set_value();
            released.get_future().wait();
            RecordingMaintenance::refreshAllIcons(groups, running);
        }
        void removeStrandedAgents(const QList<AppGroup>& groups,
                                  const QSet<QString>& running) override {
            RecordingMaintenance::removeStrandedAgents(groups, running);
            finished = true;
        }
        std::promise<void> entered;
        std::promise<void> released;
        // Atomic because the pool thread writes it while the test's own thread reads it.
        std::atomic<bool> finished = false;
    } slow(journal);
    // Made by hand, since delegate() would pass the fixture's ordinary maintenance instead of the
    // slow one.
    auto running = std::make_unique<AppDelegate>(AppDelegate::Parts{
        launch, slow, agentContent,
        [this] { return std::make_unique<test::RecordingPanel>(journal); }, *dispatch});
    running->startUp();
    std::future<void> entered = slow.entered.get_future();
    std::thread pool([this] { dispatch->runGlobalWork(); });
    // Makes sure the work is under way before the delegate goes; work that had not started would
    // be dropped, and the test would then check the wrong case.
    entered.wait();
    // Lets the delegate's end run while the work is held, then lets the work go on.
    std::thread release([&slow] {
        // A destructor that did not wait would reach the check below well within these 200 ms,
        // while finished is still false. The release needs its own thread because reset() blocks
        // this one.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        slow.released.set_value();
    });
    running.reset();
    // Has to be read before the joins: once the pool thread is joined the work is over in either
    // case, and the check would prove nothing.
    EXPECT_TRUE(slow.finished);
    release.join();
    pool.join();
}

// Requests that reach us while launching is finishing are answered after start-up.
TEST_F(AppDelegateTest, ActivationsBeforeStartUpRunAfterIt) {
    runAsMain();
    // The request comes before startUp, so it may only be kept; the empty journal on the next line
    // shows that nothing was passed on yet.
    delegate().activate({{QStringLiteral("desktop-startup-id"), QStringLiteral("early_TIME1")}});
    EXPECT_TRUE(journal.take().isEmpty());
    delegate().startUp();
    const QStringList calls = journal.take();
    // Stops here when there are too few entries, as the start index below would be negative. Only
    // the last three are compared, because the entries of start-up itself come before them.
    ASSERT_GE(calls.size(), 3);
    EXPECT_EQ(calls.mid(calls.size() - 3),
              (QStringList{"activate early_TIME1", "settings window", "panel show"}));
}

TEST_F(AppDelegateTest, MigratesOnlyWhatTheSuiteLacks) {
    // Gives this test a center with its own in-memory storage, so that values set here never reach
    // real preferences.
    auto& center = services.install<platform::UserDefaultsCenter>(
        std::make_unique<platform::UserDefaultsCenter>(
            std::make_unique<test::MemoryDefaultsStorage>(), *dispatch,
            QStringLiteral("com.ostrel.pellora")));
    platform::UserDefaults& standard = center.standard();
    platform::UserDefaults& suite = *center.suite(sharedSuiteName);
    const std::optional<platform::PropertyList> none;
    // The four combinations of present and absent. The texts differ, "light" in the suite and
    // "dark" in the standard domain, so the result tells which one it came from.
    const struct {
        std::optional<platform::PropertyList> inSuite, inStandard, expected;
    } cases[] = {
        {none, none, none},
        {none, platform::PropertyList(QStringLiteral("dark")),
         platform::PropertyList(QStringLiteral("dark"))},
        {platform::PropertyList(QStringLiteral("light")),
         platform::PropertyList(QStringLiteral("dark")),
         platform::PropertyList(QStringLiteral("light"))},
        {platform::PropertyList(QStringLiteral("light")), none,
         platform::PropertyList(QStringLiteral("light"))},
    };
    for (const QLatin1String key : {keys::panelTheme, keys::glassyStyle}) {
        for (const auto& c : cases) {
            // Both domains keep their values from one case to the next, so an absent value has to
            // be removed, not just left unset.
            for (auto [domain, value] :
                 {std::pair{&suite, c.inSuite}, std::pair{&standard, c.inStandard}}) {
                if (value) {
                    domain->set(key, *value);
                } else {
                    domain->removeObject(key);
                }
            }
            AppDelegate::migrateSharedDefaults(standard, suite);
            EXPECT_EQ(suite.object(key), c.expected) << key.data();
            // The migration copies and does not move: the standard domain must hold the same as
            // before.
            EXPECT_EQ(standard.object(key), c.inStandard) << key.data();
        }
    }
    // The registration comes after the migration and never stores a value.
    suite.removeObject(keys::glassyStyle);
    standard.set(keys::glassyStyle, false);
    // Built on the center above, so that the delegate's launch code works on the very suite this
    // test inspects.
    services.install<SharedDefaults>(std::make_unique<SharedDefaults>(center));
    runAsMain();
    delegate().applicationWillFinishLaunching();
    // The false from the standard domain must arrive in the suite and win over the registered
    // true.
    EXPECT_EQ(suite.object(keys::glassyStyle), platform::PropertyList(false));
    suite.removeObject(keys::glassyStyle);
    // With the stored value removed, the registered one shows through; a true that had been stored
    // would have gone with the removal.
    EXPECT_EQ(suite.object(keys::glassyStyle), platform::PropertyList(true));
}

// A relaunch: the visible settings window comes first, else the panel; an agent reloads first.
TEST_F(AppDelegateTest, ReopenRaisesTheSettingsWindowOrShowsThePanel) {
    const AppGroup group = groupNamed(QStringLiteral("Tools"), 1);
    // "settings window" is recorded in all three cases, as the delegate has to try the window to
    // learn whether it is visible; only the answer decides whether "panel show" follows.
    const struct {
        bool agent;
        bool settingsVisible;
        QStringList calls;
    } cases[] = {
        {false, true, {"activate id_1", "settings window"}},
        {false, false, {"activate id_1", "settings window", "panel show"}},
        {true,
         false,
         {"activate id_1", "reload settings", "panel provider", "agent view Tools 1",
          "panel content", "panel size 100x80", "tile Tools 512", "settings window", "panel show"}},
    };
    for (const auto& c : cases) {
        delegate_.reset();
        if (c.agent) {
            runAsAgent(group);
        } else {
            runAsMain();
        }
        delegate().startUp();
        // Lets the show that start-up put off happen now and throws its entries away; otherwise
        // its "activate" and "panel show" would mix with those of the relaunch.
        dispatch->runMainQueue();
        journal.take();
        launch.settingsVisible = c.settingsVisible;
        delegate().activate({{QStringLiteral("desktop-startup-id"), QStringLiteral("id_1")}});
        EXPECT_EQ(journal.take(), c.calls) << c.agent << c.settingsVisible;
    }
}

// The groups file's group of the same id wins over the bundle's copy; without a readable
// configuration there is no group at all.
TEST_F(AppDelegateTest, LoadsTheAgentGroupFromTheFileFirst) {
    const AppGroup configured = groupNamed(QStringLiteral("Old"), 1);
    // A copy keeps the id and changes only the name, so the loaded name tells whether the groups
    // file or the bundle supplied the group.
    AppGroup edited = configured;
    edited.name = QStringLiteral("Edited");
    const AppGroup other = groupNamed(QStringLiteral("Other"), 3);
    const QByteArray config = AgentGroupConfig{configured}.encode();
    // In the last two cases the file does hold the group, and the bundle identifier carries its
    // id, but without a readable configuration neither is enough.
    const struct {
        const char* what;
        std::optional<QByteArray> config;
        std::optional<QByteArray> groupsFile;
        std::optional<QString> expected;
    } cases[] = {
        {"file holds the id", config, AppGroup::encodeList({other, edited}),
         QStringLiteral("Edited")},
        {"file lacks the id", config, AppGroup::encodeList({other}), QStringLiteral("Old")},
        {"file undecodable", config, QByteArray("[{\"id\":"), QStringLiteral("Old")},
        {"no file", config, std::nullopt, QStringLiteral("Old")},
        {"config missing", std::nullopt, AppGroup::encodeList({edited}), std::nullopt},
        {"config undecodable", QByteArray("{\"group\": 3}"), AppGroup::encodeList({edited}),
         std::nullopt},
    };
    // One delegate answers all the cases, so loadAgentGroup has to read both files anew on each
    // call; a remembered group would still give "Edited" in the second case.
    for (const auto& c : cases) {
        QFile::remove(home.path(QStringLiteral("Group.app/Contents/Resources/group-config.json")));
        QFile::remove(launch.groupsFile);
        runAsAgent(configured, c.config);
        if (c.groupsFile) {
            writeFile(launch.groupsFile, *c.groupsFile);
        }
        const std::optional<AppGroup> group = delegate().loadAgentGroup();
        EXPECT_EQ(group ? std::optional(group->name) : std::nullopt, c.expected) << c.what;
        // The Dock menu follows the same group.
        EXPECT_EQ(delegate().dockMenu().has_value(), c.expected.has_value()) << c.what;
    }
}

// The notice counts only with the own upper-case id (or no text while there is no group), and
// a burst of them makes one reload.
TEST_F(AppDelegateTest, RepaintNoticesMatchExactlyAndCoalesce) {
    const AppGroup group = groupNamed(QStringLiteral("Mine"), 1);
    const QString own = uuidString(group.id);
    // The last case puts 40 foreign notices before the own one: they neither cause a reload nor
    // use up the one that the own notice is due.
    const struct {
        QStringList objects;
        bool hasGroup;
        int reloads;
    } cases[] = {
        {{own}, true, 1},
        {{uuidString(QUuid::createUuid())}, true, 0},
        {{own.toLower()}, true, 0},
        {{QString()}, true, 0},
        {{QString()}, false, 1},
        {{own, own, own, own, own}, true, 1},
        {QStringList(40, QStringLiteral("junk")) << own, true, 1},
    };
    for (const auto& c : cases) {
        delegate_.reset();
        runAsAgent(group,
                   c.hasGroup ? std::optional(AgentGroupConfig{group}.encode()) : std::nullopt);
        if (!c.hasGroup) {
            // The cases share one bundle directory, so the configuration written by an earlier
            // case would otherwise give this agent a group.
            QFile::remove(
                home.path(QStringLiteral("Group.app/Contents/Resources/group-config.json")));
        }
        delegate().startUp();
        dispatch->runMainQueue();
        // Two groups in the file make a reload show up as "adopt 2", so counting that entry counts
        // the reloads. The file is written after start-up, to be picked up by the notice.
        writeGroupsFile({group, groupNamed(QStringLiteral("Else"), 0)});
        journal.take();
        for (const QString& object : c.objects) {
            delegate().handleRepaintTile(object);
        }
        EXPECT_TRUE(journal.take().isEmpty()) << "a reload ran inside the notice";
        // Runs what the notices scheduled; five own notices in a row must have left a single
        // reload here.
        dispatch->runMainQueue();
        EXPECT_EQ(journal.take().count(QStringLiteral("adopt 2")), c.reloads)
            << c.objects.constFirst().toStdString();
    }
}

// An unchanged groups file assigns nothing; a changed one is adopted once, never written.
TEST_F(AppDelegateTest, ReloadAdoptsOnlyAChangedFile) {
    const AppGroup group = groupNamed(QStringLiteral("Mine"), 2);
    runAsAgent(group);
    writeGroupsFile({group});
    // The store holds the same list as the file, which is what makes the file count as unchanged.
    launch.storeGroups = {group};
    delegate().reloadAgentGroup();
    EXPECT_FALSE(journal.take().contains(QStringLiteral("adopt 1")));

    // The second group makes the file differ from the store, so the same call now has something to
    // adopt.
    const QByteArray changed = AppGroup::encodeList({group, groupNamed(QStringLiteral("New"), 0)});
    writeFile(launch.groupsFile, changed);
    delegate().reloadAgentGroup();
    EXPECT_EQ(journal.take().count(QStringLiteral("adopt 2")), 1);
    QFile file(launch.groupsFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares the raw bytes, so even a rewrite with equal content but another layout would be
    // noticed.
    EXPECT_EQ(file.readAll(), changed);
}

// A peer may ask only for the Dock menu's own actions, on a group that exists (in an agent,
// its own) and, to launch, an application of that group.
TEST_F(AppDelegateTest, ActivateActionTakesOnlyTheMenusActions) {
    const AppGroup work = groupNamed(QStringLiteral("Work"), 2);
    const AppGroup play = groupNamed(QStringLiteral("Play"), 1);
    const QString workId = uuidString(work.id);
    // A valid parameter is a list with one element that is itself a list of strings; the table
    // also passes a bare string and an empty list, and both are refused.
    const auto strings = [](QStringList values) { return QVariantList{QVariant(values)}; };
    // The number of strings has to fit the action: "open-all" takes the group's id alone and is
    // refused with an application added, while "launch-app" needs both. An id with one character
    // too many, 37 instead of 36, is refused as well.
    const struct {
        bool agent;
        QString action;
        QVariantList parameter;
        std::optional<DockMenuEntry::Kind> expected;
    } cases[] = {
        {false, "open-all", strings({workId}), DockMenuEntry::Kind::openAll},
        {false, "hide-all", strings({uuidString(play.id)}), DockMenuEntry::Kind::hideAll},
        {false, "quit-all", strings({workId}), DockMenuEntry::Kind::quitAll},
        {false, "launch-app", strings({workId, "org.example.app2"}),
         DockMenuEntry::Kind::application},
        {false, "launch-app", strings({workId, "org.example.evil"}), std::nullopt},
        {false, "launch-app", strings({workId}), std::nullopt},
        {false, "open-all", strings({uuidString(QUuid::createUuid())}), std::nullopt},
        {false, "open-all", strings({workId.toLower().append("x")}), std::nullopt},
        {false, "open-all", {QVariant(workId)}, std::nullopt},
        {false, "open-all", {}, std::nullopt},
        {false, "open-all", strings({workId, "org.example.app1"}), std::nullopt},
        {false, "force-quit-all", strings({workId}), std::nullopt},
        {false, "quit", {}, std::nullopt},
        {true, "open-all", strings({workId}), DockMenuEntry::Kind::openAll},
        {true, "open-all", strings({uuidString(play.id)}), std::nullopt},
    };
    for (const auto& c : cases) {
        delegate_.reset();
        if (c.agent) {
            runAsAgent(work);
        } else {
            runAsMain();
        }
        // Both groups are in the store in every case, so when the agent refuses the second one,
        // the reason is that it is not its own group and not that it is unknown.
        launch.storeGroups = {work, play};
        const std::optional<DockMenuEntry> entry =
            delegate().dockActionEntry(c.action, c.parameter);
        EXPECT_EQ(entry ? std::optional(entry->kind) : std::nullopt, c.expected)
            << c.agent << " " << c.action.toStdString();
    }
    // Only an agent quits itself.
    for (const bool agent : {false, true}) {
        delegate_.reset();
        // The cast gives both branches the type void, which the conditional operator needs here
        // because one helper returns a string and the other nothing.
        agent ? (void)runAsAgent(work) : runAsMain();
        int quits = 0;
        // Connected anew in each round, since the delegate is a new object after the reset.
        QObject::connect(&delegate(), &AppDelegate::quitRequested, [&quits] { ++quits; });
        delegate().startUp();
        delegate().activateAction(QStringLiteral("quit"), {}, {});
        // The main program gets the same request and must leave it without effect, so the counter
        // stays at 0 there.
        EXPECT_EQ(quits, agent ? 1 : 0);
    }
}

}  // namespace
}  // namespace pellora
