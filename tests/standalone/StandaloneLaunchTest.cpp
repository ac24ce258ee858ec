/*
 * Tests the step from building a group's copy to starting it, and the small queries around that
 * step. The first fixture replaces the workspace with a fake and drives a virtual clock, so a
 * three-second wait for an old copy takes no real time and each poll can be counted. Calling
 * detach with launch queues the start, and the group's standalone flag is stored after a start
 * succeeds; without launch the flag is stored at once. The second fixture uses the real
 * dispatcher, workspace and registry to start and end a genuine process.
 */
#include "fakes/FakeWindowControl.h"
#include "platform/FileLock.h"
#include "platform/linux/DesktopEntryRegistry.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/QtDispatch.h"
#include "standalone/StandaloneFixture.h"
#include "standalone/StandaloneGroupService.h"
#include "support/Waiting.h"

#include <cerrno>

namespace pellora {
namespace {

// Checks, at each start, whether the bundle's lock is held.
class ProbingWorkspace : public test::FakeWorkspace {
public:
    bool openApplication(const QUrl& url, bool activates, QString* error) override {
        platform::FileLock other(lockPath);
        // A second descriptor on the same lock file conflicts with the manager's even inside one
        // process. EWOULDBLOCK tells a held lock from any other failure, and errno is read right
        // after the failed try so nothing overwrites it.
        lockHeldAtOpen = other.isOpen() && !other.tryLockExclusively() && errno == EWOULDBLOCK;
        return FakeWorkspace::openApplication(url, activates, error);
    }
    QString lockPath;
    // Empty until a start is asked for, so a test can tell "not held" from "not started".
    std::optional<bool> lockHeldAtOpen;
};

// The wait for the old copy and the start, on the virtual clock.
class AgentLaunchTest : public test::StandaloneTest {
protected:
    AgentLaunchTest() {
        // The cast further down relies on this being a ProbingWorkspace. The stored group gives
        // the bundle path, and that path gives the lock to probe.
        workspace = &installFake<platform::Workspace, ProbingWorkspace>();
        useSmallProgramBundle();
        group = storedGroup(QStringLiteral("Work"));
        bundle = manager().agentBundlePath(group);
        static_cast<ProbingWorkspace*>(workspace)->lockPath = manager().lockPath(bundle);
        identifier = StandaloneGroupManager::agentBundleIdentifier(group);
    }

    std::size_t opens() const { return workspace->openRequests().size(); }

    AppGroup group;
    QString bundle;
    QString identifier;
};

TEST_F(AgentLaunchTest, WithNoCopyRunningTheNewOneStartsOnTheNextTurn) {
    manager().detach(group, true);
    EXPECT_EQ(opens(), 0u);
    EXPECT_FALSE(stored(group)->isStandalone) << "not before it has started";
    // detach only queues the start, so nothing opens until the main queue has its turn. The second
    // turn below lets work queued by the start run before the flag is read.
    dispatch->runMainQueue();
    ASSERT_EQ(opens(), 1u);
    EXPECT_EQ(workspace->openRequests().front().application, QUrl::fromLocalFile(bundle));
    EXPECT_FALSE(workspace->openRequests().front().activates);
    EXPECT_TRUE(static_cast<ProbingWorkspace*>(workspace)->lockHeldAtOpen.value_or(false));
    dispatch->runMainQueue();
    EXPECT_TRUE(stored(group)->isStandalone);
}

TEST_F(AgentLaunchTest, ACopyThatNeverQuitsIsWaitedForThreeSeconds) {
    const auto old = workspace->addRunning(identifier, 4242);
    manager().detach(group, true);
    EXPECT_TRUE(old->terminated);
    // With a poll every 0.05 seconds, 2.95 seconds covers 59 polls and still allows no start. The
    // next step brings the 60th, and 60 times 0.05 is the full 3 seconds.
    dispatch->advance(2.95);
    EXPECT_EQ(opens(), 0u);
    EXPECT_NEAR(dispatch->now(), 2.95, 1e-9);
    dispatch->advance(0.05);
    EXPECT_EQ(opens(), 1u);
    const std::vector<double>& delays = dispatch->scheduledDelays();
    EXPECT_EQ(delays, std::vector<double>(60, 0.05));
    // Draining the rest shows that giving up the wait leads to one start, not a second one from
    // leftover work.
    dispatch->runUntilIdle();
    EXPECT_EQ(opens(), 1u);
    EXPECT_TRUE(stored(group)->isStandalone);
}

TEST_F(AgentLaunchTest, ACopyThatQuitsIsFollowedAtOnce) {
    workspace->addRunning(identifier, 4242);
    // Some other program's instance does not hold the start back.
    workspace->addRunning(QStringLiteral("org.example.Other"), 77);
    // Scheduled before detach, so the quit is already waiting when polling begins. At 0.15 seconds
    // the old copy still runs; at 0.2 it is gone and the start must follow within that same step.
    dispatch->mainAfter(0.2, [this] { workspace->quit(4242); });
    manager().detach(group, true);
    dispatch->advance(0.15);
    EXPECT_EQ(opens(), 0u);
    dispatch->advance(0.05);
    EXPECT_EQ(opens(), 1u);
    // No poll may outlive the start, or it could start the copy again.
    EXPECT_EQ(dispatch->pendingTimedWork(), 0);
}

TEST_F(AgentLaunchTest, FailedStartIsLoggedAndLeavesTheFlag) {
    workspace->openAnswer = false;
    manager().detach(group, true);
    dispatch->runUntilIdle();
    // The fake counts the refused request too, so 1 means one attempt and no retry.
    EXPECT_EQ(opens(), 1u);
    EXPECT_FALSE(stored(group)->isStandalone);
    EXPECT_TRUE(test::StandaloneLog::lines().contains(
        QStringLiteral("error launch failed: refused by the test")));
    EXPECT_TRUE(alerts->shown().empty());
}

TEST_F(AgentLaunchTest, BuildWithoutStartSetsTheFlagAtOnce) {
    manager().detach(group, false);
    EXPECT_TRUE(stored(group)->isStandalone);
    // Draining the queue proves that no start was merely postponed.
    dispatch->runUntilIdle();
    EXPECT_EQ(opens(), 0u);
}

TEST_F(AgentLaunchTest, SmallOperationsFollowTheRunningCopiesAndTheStore) {
    EXPECT_FALSE(manager().isAgentRunning(group));
    const auto first = workspace->addRunning(identifier, 10);
    const auto second = workspace->addRunning(identifier, 11);
    const auto other = workspace->addRunning(QStringLiteral("com.pellora.agent.OTHER"), 12);
    EXPECT_TRUE(manager().isAgentRunning(group));
    manager().forceTerminateAgent(group);
    EXPECT_TRUE(first->terminated && second->terminated);
    EXPECT_FALSE(other->terminated);

    // A group that is gone from the store changes nothing.
    int changes = 0;
    // Counts store changes, so a call that writes nothing can be told from one that writes an
    // equal list.
    QObject::connect(&services.get<ConfigManager>(), &ConfigManager::groupsChanged,
                     [&changes] { ++changes; });
    const QList<AppGroup> before = services.get<ConfigManager>().groups();
    manager().setStandalone(AppGroup::created(QStringLiteral("Gone"), {}), true);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(services.get<ConfigManager>().groups(), before);
    manager().setStandalone(group, true);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(stored(group)->isStandalone);
    // Setting the flag touches the store alone; it builds no copy and creates no folder for one.
    EXPECT_FALSE(QFileInfo::exists(manager().agentsDirectory()));
}

TEST_F(AgentLaunchTest, ViewsServiceAnswersThroughTheBuilder) {
    StandaloneGroupService service;
    EXPECT_FALSE(service.isAgentRunning(group));
    workspace->addRunning(identifier, 10);
    EXPECT_TRUE(service.isAgentRunning(group));
    service.detach(group, false);
    EXPECT_TRUE(QFileInfo(bundle).isDir());
    EXPECT_TRUE(stored(group)->isStandalone);
}

// A real copy of the program, started and ended through the real workspace.
class RunningAgentTest : public test::StandaloneTest {
protected:
    RunningAgentTest() {
        // Installed before the workspace, which takes the dispatcher by reference.
        services.install<platform::Dispatch>(std::make_unique<platform::QtDispatch>());
        windows.isAvailable = false;
        services.install<platform::Workspace>(std::make_unique<platform::LinuxWorkspace>(
            services.get<platform::FileLocations>(), windows, services.get<platform::Dispatch>()));
        services.install<platform::ApplicationRegistry>(
            std::make_unique<platform::DesktopEntryRegistry>(
                services.get<platform::FileLocations>()));
        copyProgramBundle(program);
        installMainBundle(program);
    }
    // Runs even when an ASSERT leaves the test early, so the real process does not outlive it. The
    // optional is empty if the test had not yet stored its group.
    ~RunningAgentTest() override {
        if (group) {
            manager().forceTerminateAgent(*group);
        }
    }

    test::FakeWindowControl windows;
    const QString program = home.path(QStringLiteral("Build/Pellora.app"));
    std::optional<AppGroup> group;
};

TEST_F(RunningAgentTest, LaunchedCopyRunsAsTheGroupsAgentAndCanBeEnded) {
    group = storedGroup(QStringLiteral("Tools"));
    manager().detach(*group, true);
    ASSERT_TRUE(test::waitUntil([&] { return manager().isAgentRunning(*group); }))
        << test::StandaloneLog::lines().join(QLatin1Char('\n')).toStdString();
    // The flag is waited for separately, because the process can show up in the running list
    // before the start is reported back.
    ASSERT_TRUE(test::waitUntil([&] { return stored(*group)->isStandalone; }));
    EXPECT_TRUE(alerts->shown().empty());

    platform::RunningApplicationPtr agent;
    for (const auto& application : platform::Workspace::shared().runningApplications()) {
        if (application->bundleIdentifier() ==
            StandaloneGroupManager::agentBundleIdentifier(*group)) {
            agent = application;
        }
    }
    ASSERT_TRUE(agent);
    // The kernel's link names the file the process really executes, which shows that the copy runs
    // its own executable and not the main program's.
    const QString executable =
        QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(agent->processIdentifier()));
    EXPECT_EQ(executable,
              manager().agentBundlePath(*group) + QStringLiteral("/Contents/MacOS/Pellora"));

    manager().forceTerminateAgent(*group);
    EXPECT_TRUE(test::waitUntil([&] { return !manager().isAgentRunning(*group); }));
}

}  // namespace
}  // namespace pellora
