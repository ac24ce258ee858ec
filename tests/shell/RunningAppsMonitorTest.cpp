#include "shell/RunningAppsMonitor.h"

#include "fakes/FakeWorkspace.h"
#include "support/QtPrinting.h"
#include "support/TestContext.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using test::FakeWorkspace;

class RunningAppsMonitorTest : public test::ContextTest {
protected:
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
    workspace.addRunning(std::nullopt, 11);
    workspace.addRunning(QStringLiteral("com.example.b"), 12);
    workspace.addRunning(QStringLiteral("com.example.a"), 13);
    EXPECT_EQ(RunningAppsMonitor::shared().runningBundleIDs(),
              ids({"com.example.a", "com.example.b"}));
}

TEST_F(RunningAppsMonitorTest, ALaunchAddsAndATerminationRemoves) {
    RunningAppsMonitor& monitor = RunningAppsMonitor::shared();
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
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(monitor.runningBundleIDs(), ids({"com.example.a"}));

    // Started and ended without a notice reaching the monitor: the next refresh catches up.
    workspace.addRunning(QStringLiteral("com.example.b"), 11);
    workspace.quit(10);
    monitor.refresh();
    EXPECT_EQ(published.count(), 3);
    EXPECT_EQ(monitor.runningBundleIDs(), ids({"com.example.b"}));
}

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

}  // namespace
}  // namespace pellora
