/*
 * Checks that the set of running application identifiers follows launches and ends, and how often
 * the workspace has to scan for it. The first fixture replaces the workspace with a fake, so tests
 * can start and end made-up processes and count publications exactly. The second one uses the real
 * Linux workspace and starts real processes from a desktop entry. In both, the workspace or
 * environment has to be in place before the shared monitor is first asked for, as the monitor
 * takes its starting set then.
 */
#include "shell/RunningAppsMonitor.h"

#include "fakes/FakeWorkspace.h"
#include "platform/Workspace.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/ProcessTable.h"
#include "support/InstalledApplications.h"
#include "support/QtPrinting.h"
#include "support/ScopedEnvironment.h"
#include "support/TestContext.h"
#include "support/Waiting.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>

#include <unistd.h>

namespace pellora {
namespace {

using test::FakeWorkspace;

class RunningAppsMonitorTest : public test::ContextTest {
protected:
    // The service container owns the fake; the test keeps only a reference, cast back to the
    // fake's type to reach its extra methods.
    RunningAppsMonitorTest()
        : workspace(static_cast<FakeWorkspace&>(
              services.install<platform::Workspace>(std::make_unique<FakeWorkspace>()))) {}

    static QSet<QString> ids(std::initializer_list<const char*> names) {
        QSet<QString> result;
        for (const char* name : names) {
            result.insert(QString::fromUtf8(name));
        }
        return result;
    }

    FakeWorkspace& workspace;
};

TEST_F(RunningAppsMonitorTest, StartsFromTheRunningApplicationsThatHaveIdentifiers) {
    workspace.addRunning(QStringLiteral("com.example.a"), 10);
    // An application without an identifier has nothing to add to the set.
    workspace.addRunning(std::nullopt, 11);
    workspace.addRunning(QStringLiteral("com.example.b"), 12);
    // A second instance of the first identifier, which must appear only once.
    workspace.addRunning(QStringLiteral("com.example.a"), 13);
    EXPECT_EQ(RunningAppsMonitor::shared().runningBundleIDs(),
              ids({"com.example.a", "com.example.b"}));
}

TEST_F(RunningAppsMonitorTest, ALaunchAddsAndATerminationRemoves) {
    RunningAppsMonitor& monitor = RunningAppsMonitor::shared();
    // Connected after the monitor exists, so only later changes are counted.
    QSignalSpy published(&monitor, &RunningAppsMonitor::runningBundleIDsChanged);
    workspace.launch(QStringLiteral("com.example.a"), 10);
    EXPECT_EQ(monitor.runningBundleIDs(), ids({"com.example.a"}));
    EXPECT_EQ(published.count(), 1);
    workspace.quit(10);
    EXPECT_TRUE(monitor.runningBundleIDs().isEmpty());
    EXPECT_EQ(published.count(), 2);
}

TEST_F(RunningAppsMonitorTest, TheIdentifierStaysUntilItsLastInstanceHasQuit) {
    RunningAppsMonitor& monitor = RunningAppsMonitor::shared();
    workspace.launch(QStringLiteral("com.example.a"), 10);
    workspace.launch(QStringLiteral("com.example.a"), 11);
    workspace.launch(QStringLiteral("com.example.b"), 12);
    // Process 11 still carries the same identifier, so it has to stay.
    workspace.quit(10);
    EXPECT_EQ(monitor.runningBundleIDs(), ids({"com.example.a", "com.example.b"}));
    workspace.quit(11);
    EXPECT_EQ(monitor.runningBundleIDs(), ids({"com.example.b"}));
}

TEST_F(RunningAppsMonitorTest, RefreshRecomputesAndAlwaysPublishes) {
    workspace.addRunning(QStringLiteral("com.example.a"), 10);
    RunningAppsMonitor& monitor = RunningAppsMonitor::shared();
    QSignalSpy published(&monitor, &RunningAppsMonitor::runningBundleIDsChanged);
    monitor.refresh();
    // The set is the same as before, yet a refresh publishes it.
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(monitor.runningBundleIDs(), ids({"com.example.a"}));

    // Started and ended without a notice reaching the monitor: the next refresh catches up.
    workspace.addRunning(QStringLiteral("com.example.b"), 11);
    // Unlike addRunning() above, this publishes by itself.
    workspace.quit(10);
    monitor.refresh();
    // One publication for each of the two refreshes and one for the quit between them.
    EXPECT_EQ(published.count(), 3);
    EXPECT_EQ(monitor.runningBundleIDs(), ids({"com.example.b"}));
}

TEST_F(RunningAppsMonitorTest, ABurstOfTerminationsReadsNothingAfresh) {
    // Twenty processes share four identifiers, five each, by pid modulo 4: 103, 107, 111, 115 and
    // 119 are group3.
    for (pid_t pid = 100; pid < 120; ++pid) {
        workspace.addRunning(QStringLiteral("com.example.group%1").arg(pid % 4), pid);
    }
    RunningAppsMonitor& monitor = RunningAppsMonitor::shared();
    EXPECT_EQ(monitor.runningBundleIDs().size(), 4);
    // With this fake, taking the starting set does not count as a scan.
    EXPECT_EQ(workspace.scanCount(), 0);
    // Stops before 119, the last instance of group3, so that identifier alone is left.
    for (pid_t pid = 100; pid < 119; ++pid) {
        workspace.quit(pid);
    }
    EXPECT_EQ(monitor.runningBundleIDs(), ids({"com.example.group3"}));
    workspace.quit(119);
    EXPECT_TRUE(monitor.runningBundleIDs().isEmpty());
    EXPECT_EQ(workspace.scanCount(), 0);
    // Only a refresh reads afresh.
    monitor.refresh();
    EXPECT_EQ(workspace.scanCount(), 1);
}

// Covers both an application without an identifier and a null pointer in place of the application;
// the monitor has to check the pointer before it asks for anything.
TEST_F(RunningAppsMonitorTest, NoticesWithoutAnIdentifierAreIgnored) {
    RunningAppsMonitor& monitor = RunningAppsMonitor::shared();
    QSignalSpy published(&monitor, &RunningAppsMonitor::runningBundleIDsChanged);
    workspace.launch(std::nullopt, 10);
    workspace.quit(10);
    Q_EMIT workspace.didLaunchApplication(nullptr);
    Q_EMIT workspace.didTerminateApplication(nullptr);
    EXPECT_EQ(published.count(), 0);
    EXPECT_TRUE(monitor.runningBundleIDs().isEmpty());
}

// The monitor over the real workspace of this system, with real processes.
class RunningAppsOnThisSystemTest : public test::ContextTest {
protected:
    RunningAppsOnThisSystemTest() {
        // Points the system's data folders into the test's home, so entries installed on the
        // machine do not mix in.
        environment.set("XDG_DATA_DIRS", home.root() + QStringLiteral("/system"));
        records = home.root() + QStringLiteral("/records");
        QDir().mkpath(records);
        // Launched programs inherit this variable, which is how the recorder learns where to leave
        // its files.
        environment.set("PELLORA_RECORD_DIR", records);
        environment.set("PELLORA_RECORD_LINGER", QStringLiteral("120"));
        // The file's base name is what the tests later expect as the application's identifier.
        entry = test::writeDesktopEntry(
            home.dataHome() + QStringLiteral("/applications"), identifier + ".desktop",
            {QStringLiteral("Type=Application"), QStringLiteral("Name=Lingering"),
             QStringLiteral("Exec=") + test::testProgram(QStringLiteral("argument-recorder"))});
    }
    // Ends the recorders that are still running, which would otherwise outlive the test.
    ~RunningAppsOnThisSystemTest() override {
        for (pid_t pid : started()) {
            ::kill(pid, SIGKILL);
        }
    }

    // Reads the pids from the names of the record files: "4321.args" gives 4321.
    std::set<pid_t> started() const {
        std::set<pid_t> pids;
        for (const QFileInfo& file :
             QDir(records).entryInfoList({QStringLiteral("*.args")}, QDir::Files)) {
            pids.insert(file.baseName().toInt());
        }
        return pids;
    }

    // Opening an application does not tell its pid, so the new one is found by comparing the
    // records before and after. Launches must therefore come one at a time. Gives 0 when no new
    // record turned up, which callers have to check.
    pid_t launch() {
        const std::set<pid_t> before = started();
        EXPECT_TRUE(
            platform::Workspace::shared().openApplication(QUrl::fromLocalFile(entry), false));
        EXPECT_TRUE(test::waitUntil([&] { return started().size() > before.size(); }));
        for (pid_t pid : started()) {
            if (!before.count(pid)) {
                return pid;
            }
        }
        return 0;
    }

    // The test's own pid keeps the identifier apart from those of other runs on the same machine.
    const QString identifier = QStringLiteral("org.example.Lingering%1").arg(::getpid());
    test::ScopedEnvironment environment;
    QString records;
    QString entry;
};

TEST_F(RunningAppsOnThisSystemTest, KeepsTheIdentifierWhileOneOfTwoInstancesRuns) {
    RunningAppsMonitor& monitor = RunningAppsMonitor::shared();
    EXPECT_FALSE(monitor.runningBundleIDs().contains(identifier));
    const pid_t first = launch();
    const pid_t second = launch();
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // A record file shows only that the process has started; the monitor learns of it later,
    // through the event loop.
    ASSERT_TRUE(test::waitUntil([&] { return monitor.runningBundleIDs().contains(identifier); }));

    // Connected after the monitor, so the monitor has seen each notice when this one runs.
    std::set<pid_t> ended;
    QObject::connect(&platform::Workspace::shared(), &platform::Workspace::didTerminateApplication,
                     [&](const platform::RunningApplicationPtr& app) {
                         ended.insert(app->processIdentifier());
                     });
    ::kill(first, SIGKILL);
    // The end of the first is told; the second still runs, so the mark stays.
    ASSERT_TRUE(test::waitUntil([&] { return ended.count(first) > 0; }));
    // Asks the workspace itself, to be sure that the second instance really is still there when
    // the monitor is checked.
    int instances = 0;
    for (const auto& app : platform::Workspace::shared().runningApplications()) {
        instances += app->bundleIdentifier() == identifier ? 1 : 0;
    }
    EXPECT_EQ(instances, 1);
    EXPECT_TRUE(monitor.runningBundleIDs().contains(identifier));

    ::kill(second, SIGKILL);
    // With the last instance gone, the identifier has to go too.
    EXPECT_TRUE(test::waitUntil([&] { return !monitor.runningBundleIDs().contains(identifier); }));
}

TEST_F(RunningAppsOnThisSystemTest, StartsWithOneLookAndTakesTwentyEndsFromOne) {
    // The scan count is not part of the general interface. The cast throws if the shared workspace
    // is of another kind.
    auto& workspace = dynamic_cast<platform::LinuxWorkspace&>(platform::Workspace::shared());
    const int before = workspace.scanCount();
    RunningAppsMonitor& monitor = RunningAppsMonitor::shared();
    // Creating the monitor costs exactly one scan.
    EXPECT_EQ(workspace.scanCount(), before + 1);

    std::vector<pid_t> pids;
    for (int i = 0; i < 20; ++i) {
        pids.push_back(launch());
        ASSERT_GT(pids.back(), 0);
    }
    // All twenty must be known before any is killed, or the workspace could not tell the end of
    // each.
    ASSERT_TRUE(test::waitUntil([&] {
        int instances = 0;
        for (const auto& app : workspace.knownRunningApplications()) {
            instances += app->bundleIdentifier() == identifier ? 1 : 0;
        }
        return instances == 20;
    }));
    EXPECT_TRUE(monitor.runningBundleIDs().contains(identifier));

    // The scan count as each end is told, after the monitor has taken it.
    std::vector<int> scansAtNotice;
    QObject::connect(&workspace, &platform::Workspace::didTerminateApplication,
                     [&](const platform::RunningApplicationPtr& app) {
                         if (app->bundleIdentifier() == identifier) {
                             scansAtNotice.push_back(workspace.scanCount());
                         }
                     });
    // All twenty end before the event loop turns again.
    for (pid_t pid : pids) {
        ::kill(pid, SIGKILL);
    }
    // Sleeps without running Qt's event loop, so no notice is delivered while the processes go.
    // Each one gets up to 30000 waits of a millisecond, about 30 seconds.
    for (pid_t pid : pids) {
        for (int i = 0; i < 30000 && platform::ProcessTable::startTime(pid); ++i) {
            ::usleep(1000);
        }
        // No start time means the process has left the table.
        ASSERT_EQ(platform::ProcessTable::startTime(pid), std::nullopt);
    }
    ASSERT_TRUE(test::waitUntil([&] { return scansAtNotice.size() == 20; }));
    // If the first notice saw a count of n, the other nineteen must see n too: one scan found all
    // the ends.
    EXPECT_TRUE(std::all_of(scansAtNotice.begin(), scansAtNotice.end(),
                            [&](int scans) { return scans == scansAtNotice.front(); }));
    // Nothing was scanned after the last notice either.
    EXPECT_EQ(workspace.scanCount(), scansAtNotice.front());
    EXPECT_FALSE(monitor.runningBundleIDs().contains(identifier));
}

}  // namespace
}  // namespace pellora
