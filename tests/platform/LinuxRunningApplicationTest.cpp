/*
 * Tests how LinuxRunningApplication hides, shows, activates, quits and reopens an application. The
 * instance is described by an Identity made of real `sleep` processes, while its windows live in a
 * FakeWindowControl that records each request as text, so tests can check both the requests and
 * the fate of the processes. Signals and window requests are only expected where pid and start
 * time still match a live process. Reopening is tested over the real session bus, with the test
 * itself playing the application. The last tests check ProcessTable on a zombie and
 * XcbWindowControl where it cannot work.
 */
#include "platform/linux/LinuxRunningApplication.h"

#include "fakes/FakeWindowControl.h"
#include "platform/linux/DBusNameForBundleIdentifier.h"
#include "platform/linux/ProcessTable.h"
#include "platform/linux/XcbWindowControl.h"
#include "support/QtPrinting.h"
#include "support/ScopedEnvironment.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QVariantMap>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace pellora {
namespace {

using platform::dbusNameForBundleIdentifier;
using platform::LinuxRunningApplication;
using platform::ProcessTable;
using platform::RunningApplication;
using test::FakeWindowControl;
using ::testing::ElementsAre;
using Window = platform::WindowControl::WindowInfo;

class RunningInstanceTest : public ::testing::Test {
protected:
    RunningInstanceTest() {
        // Long sleeps stand for the application: real processes with a start time to look up,
        // which end only when a test or the destructor ends them.
        child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
        child.waitForStarted(30000);
        helper.start(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
        helper.waitForStarted(30000);
    }
    ~RunningInstanceTest() override {
        for (QProcess* process : {&child, &helper}) {
            // Several tests have already ended one or both; the rest are killed here and waited
            // for, so that no sleep outlives its test.
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(30000);
            }
        }
    }

    // QProcess gives 0 once the process has finished, so a test that ends the child must take the
    // pid beforehand.
    pid_t pid() const { return static_cast<pid_t>(child.processId()); }
    pid_t helperPid() const { return static_cast<pid_t>(helper.processId()); }

    // The instance of `child` with `helper` as one of its processes.
    LinuxRunningApplication instance(
        std::optional<QString> identifier = QStringLiteral("org.example.App")) {
        LinuxRunningApplication::Identity identity;
        identity.bundleIdentifier = std::move(identifier);
        identity.pid = pid();
        // Requires a running child, since the optional is dereferenced unchecked. The start time
        // is what tells this process from a later one that was given the same pid.
        identity.startTime = *ProcessTable::startTime(pid());
        identity.processes = {pid(), helperPid()};
        return LinuxRunningApplication(std::move(identity), &windows);
    }

    // The instance owns windows 1, 3 and 4, with 3 belonging to the helper and already minimised.
    // The list runs from bottom to top, which makes 4 its front window.
    void addWindows() {
        windows.addWindow({1, pid(), {}, {}, false});
        windows.addWindow({2, 4242, {}, {}, false});  // someone else's
        windows.addWindow({3, helperPid(), {}, {}, true});
        windows.addWindow({4, pid(), {}, {}, false});
    }

    QProcess child;
    QProcess helper;
    FakeWindowControl windows;
};

TEST_F(RunningInstanceTest, HidesShowsAndTellsItsStateFromItsOwnWindows) {
    addWindows();
    LinuxRunningApplication app = instance();
    EXPECT_FALSE(app.isHidden());
    EXPECT_FALSE(app.isActive());
    // Window 3 is the helper's, so the instance is active through any of its processes, not just
    // the leader.
    windows.setActiveWindow(3);
    EXPECT_TRUE(app.isActive());
    windows.setActiveWindow(2);
    EXPECT_FALSE(app.isActive());

    EXPECT_TRUE(app.hide());
    // Window 3 is left out because it is minimised already, and window 2 because its pid is
    // foreign.
    EXPECT_THAT(windows.calls(), ElementsAre("minimize 1", "minimize 4"));
    EXPECT_TRUE(app.isHidden());
    EXPECT_FALSE(windows.find(2)->minimized);

    EXPECT_TRUE(app.unhide());
    // The call list keeps growing, so the two requests from hide() are still in front. Window 3 is
    // restored as well, though it was minimised before hide(): unhide() shows every window of the
    // instance.
    EXPECT_THAT(windows.calls(), ElementsAre("minimize 1", "minimize 4", "unminimize 1",
                                             "unminimize 3", "unminimize 4"));
    EXPECT_FALSE(app.isHidden());
}

TEST_F(RunningInstanceTest, ActivatesAllWindowsWithTheFrontOneLast) {
    addWindows();
    LinuxRunningApplication app = instance();
    // Minimised windows stay where they are; the topmost visible one is made active.
    EXPECT_TRUE(app.activate(RunningApplication::Activation::AllWindows));
    // Raising 1 before activating 4 keeps their stacking order and leaves the front window on top
    // with the focus.
    EXPECT_THAT(windows.calls(), ElementsAre("raise 1", "activate 4"));
    EXPECT_EQ(windows.activeWindow(), std::optional<platform::WindowControl::Window>(4));

    EXPECT_TRUE(app.activate(RunningApplication::Activation::FrontWindow));
    // Only the last entry is new: FrontWindow touches no window but the topmost visible one.
    EXPECT_THAT(windows.calls(), ElementsAre("raise 1", "activate 4", "activate 4"));
}

TEST_F(RunningInstanceTest, AnInstanceWithoutWindowsCountsAsHiddenAndCannotBeActivated) {
    windows.addWindow({9, 4242, {}, {}, false});
    LinuxRunningApplication app = instance();
    // The one window present belongs to pid 4242, so nothing of this instance is visible.
    EXPECT_TRUE(app.isHidden());
    EXPECT_FALSE(app.hide());
    EXPECT_FALSE(app.activate(RunningApplication::Activation::AllWindows));
    EXPECT_TRUE(windows.calls().isEmpty());
}

TEST_F(RunningInstanceTest, QuitsPolitelyByClosingItsWindows) {
    addWindows();
    LinuxRunningApplication app = instance();
    EXPECT_TRUE(app.terminate());
    // The minimised window 3 is asked to close too, otherwise it would keep the application
    // running unseen.
    EXPECT_THAT(windows.calls(), ElementsAre("close 1", "close 3", "close 4"));
    // The windows' owner decides; the process is not signalled.
    EXPECT_FALSE(child.waitForFinished(0));
    EXPECT_EQ(child.state(), QProcess::Running);
}

TEST_F(RunningInstanceTest, AWindowlessInstanceIsAskedToQuitWithSigterm) {
    LinuxRunningApplication app = instance();
    EXPECT_TRUE(app.terminate());
    ASSERT_TRUE(child.waitForFinished(30000));
    // `sleep` does not handle SIGTERM, so it dies of the signal, which QProcess reports as a
    // crash.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    // Only the leader is signalled; the other processes are left for it to deal with.
    EXPECT_EQ(helper.state(), QProcess::Running);
    // Gone: every request does nothing.
    EXPECT_FALSE(app.terminate());
    EXPECT_FALSE(app.forceTerminate());
    EXPECT_TRUE(app.isHidden());
}

// Under Wayland or without an EWMH window manager its windows are unknown: no SIGTERM that
// could lose unsaved work; only a forced quit ends it.
TEST_F(RunningInstanceTest, WithoutWindowControlAPoliteQuitSendsNothing) {
    windows.isAvailable = false;
    LinuxRunningApplication app = instance();
    EXPECT_FALSE(app.terminate());
    // Waits a little, so that a signal sent by mistake has time to show its effect.
    EXPECT_FALSE(child.waitForFinished(200));
    EXPECT_EQ(child.state(), QProcess::Running);
    EXPECT_TRUE(app.forceTerminate());
    ASSERT_TRUE(child.waitForFinished(30000));
}

TEST_F(RunningInstanceTest, ForceQuitEndsTheLeaderEvenWithWindows) {
    addWindows();
    LinuxRunningApplication app = instance();
    EXPECT_TRUE(app.forceTerminate());
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    // A forced quit goes straight to the process and asks nothing of the windows.
    EXPECT_TRUE(windows.calls().isEmpty());
}

TEST_F(RunningInstanceTest, ARecordWithAnotherStartTimeNeverReachesTheProcess) {
    addWindows();
    LinuxRunningApplication::Identity identity;
    identity.bundleIdentifier = QStringLiteral("org.example.App");
    identity.pid = pid();
    // One tick off is enough to make this the record of some other process that once had the same
    // pid. Windows 1 and 4 do carry the pid, yet they must not be touched either.
    identity.startTime = *ProcessTable::startTime(pid()) + 1;
    LinuxRunningApplication stale(std::move(identity), &windows);
    EXPECT_FALSE(stale.hide());
    EXPECT_FALSE(stale.terminate());
    EXPECT_FALSE(stale.forceTerminate());
    EXPECT_TRUE(windows.calls().isEmpty());
    EXPECT_EQ(child.state(), QProcess::Running);
}

TEST_F(RunningInstanceTest, WithoutAWindowManagerNothingHappensToWindows) {
    addWindows();
    windows.isAvailable = false;
    LinuxRunningApplication app = instance();
    EXPECT_FALSE(app.hide());
    EXPECT_FALSE(app.unhide());
    EXPECT_FALSE(app.activate(RunningApplication::Activation::AllWindows));
    EXPECT_TRUE(windows.calls().isEmpty());
}

// A launcher script (`child`) that ended, and its program (`helper`), which inherited the launch.
TEST_F(RunningInstanceTest, WhatInheritedTheLaunchKeepsItGoingAfterTheLeaderEnded) {
    // Both start times and the leader's pid are taken before the kill, as neither can be looked up
    // for the leader afterwards.
    const std::uint64_t leaderStart = *ProcessTable::startTime(pid());
    const std::uint64_t programStart = *ProcessTable::startTime(helperPid());
    const pid_t leader = pid();
    child.kill();
    ASSERT_TRUE(child.waitForFinished(30000));
    auto launch = [&](std::uint64_t inheritorStart) {
        LinuxRunningApplication::Identity identity;
        identity.bundleIdentifier = QStringLiteral("org.example.Script");
        identity.pid = leader;
        identity.startTime = leaderStart;
        identity.processes = {helperPid()};
        // An inheritor carries its own start time, because the leader's can no longer vouch for
        // anything once it has ended.
        identity.inheritors = {{helperPid(), inheritorStart}};
        return LinuxRunningApplication(std::move(identity), &windows);
    };
    windows.addWindow({5, helperPid(), {}, {}, false});

    LinuxRunningApplication app = launch(programStart);
    EXPECT_FALSE(app.isHidden());
    EXPECT_TRUE(app.hide());
    EXPECT_TRUE(app.isHidden());
    // While window 5 exists the request goes to it, and the helper gets no signal.
    EXPECT_TRUE(app.terminate());
    EXPECT_THAT(windows.calls(), ElementsAre("minimize 5", "close 5"));

    // A record of another process under the program's pid reaches nothing.
    windows.removeWindow(5);
    // Window 5 had to go first: with a window left, terminate() would ask it to close and never
    // reach the signal whose absence is checked here.
    LinuxRunningApplication stale = launch(programStart + 1);
    EXPECT_FALSE(stale.terminate());
    EXPECT_FALSE(stale.forceTerminate());
    EXPECT_FALSE(helper.waitForFinished(200));

    // Windowless: the program is asked to end.
    EXPECT_TRUE(app.terminate());
    ASSERT_TRUE(helper.waitForFinished(30000));
    // Ended by a signal, as the leader is in the windowless case above.
    EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit);
}

// The org.freedesktop.Application interface of an application, answered by the test.
class ApplicationObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    int activations = 0;
    // Starts with an entry in it, so that an empty map later proves that a call arrived and
    // carried no platform data.
    QVariantMap lastPlatformData{{QStringLiteral("unset"), true}};

public Q_SLOTS:
    // Q_SCRIPTABLE is needed because the object is registered with ExportScriptableSlots; without
    // it the bus could not reach this slot.
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData) {
        ++activations;
        lastPlatformData = platformData;
    }
};

// Returns once what earlier calls on the session connection started has been handled: each
// blocking call comes back after the answers and calls sent to it before.
void flushSessionBus() {
    // More than one round, since handling an answer can send a further call: reopen() first learns
    // whether the name is owned and only then sends Activate, which a later round has to deliver.
    for (int round = 0; round < 3; ++round) {
        QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.DBus"));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

TEST_F(RunningInstanceTest, ReopenActivatesTheApplicationOverTheBusWhenItIsThere) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    // The application owns its identifier made a bus name.
    const QString identifier = QStringLiteral("org.example.Reopen-Test");
    // A dash is turned into an underscore for the bus name. The object path is the same name with
    // a leading slash and its dots as slashes.
    const QString name = QStringLiteral("org.example.Reopen_Test");
    ASSERT_EQ(dbusNameForBundleIdentifier(identifier), name);
    EXPECT_EQ(LinuxRunningApplication::applicationObjectPath(name),
              QStringLiteral("/org/example/Reopen_Test"));
    ApplicationObject object;
    ASSERT_TRUE(bus.registerObject(LinuxRunningApplication::applicationObjectPath(name), &object,
                                   QDBusConnection::ExportScriptableSlots));

    // Nobody owns the name when the bus is asked, though someone does by the time it answers:
    // nothing is sent.
    instance(identifier).reopen();
    // The name is taken only after reopen() has returned. The object is registered already, so an
    // Activate sent by mistake would be counted and not just get lost.
    ASSERT_TRUE(bus.registerService(name));
    flushSessionBus();
    EXPECT_EQ(object.activations, 0);

    instance(identifier).reopen();
    ASSERT_TRUE(test::waitUntil([&] { return object.activations > 0; }));
    // The wait above stops at the first activation; flushing again gives a second one the chance
    // to arrive and break the count of exactly 1.
    flushSessionBus();
    EXPECT_EQ(object.activations, 1);
    EXPECT_TRUE(object.lastPlatformData.isEmpty());

    // An instance without an identifier has no bus name to call; one without a process is not
    // running.
    instance(std::nullopt).reopen();
    LinuxRunningApplication::Identity processless;
    processless.bundleIdentifier = identifier;
    // This identity has the right identifier and the name is owned, so only the absent process can
    // hold the call back.
    LinuxRunningApplication(processless, &windows).reopen();
    flushSessionBus();
    EXPECT_EQ(object.activations, 1);
    // The session connection is shared by the whole test program, so the name and the path are
    // given back before `object` is destroyed.
    bus.unregisterService(name);
    bus.unregisterObject(LinuxRunningApplication::applicationObjectPath(name));
}

TEST(ProcessTableEnded, AProcessThatExitedButWasNotReapedIsNotRunning) {
    // The child leaves with _exit so that it runs none of the exit handlers and flushes none of
    // the buffers it copied from the test program.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    // Not reaped yet: a zombie, still in /proc.
    ASSERT_TRUE(test::waitUntil([&] { return ProcessTable::startTime(pid) == std::nullopt; }));
    // The zombie still belongs to this user, so it is missing from the list because of its state
    // and not because of the user filter.
    const auto processes = ProcessTable::list(::getuid());
    EXPECT_TRUE(std::none_of(processes.begin(), processes.end(),
                             [&](const auto& p) { return p.pid == pid; }));
    int status = 0;
    // Reaps the child. That waitpid still finds it proves it was a zombie throughout the checks
    // above.
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
}

TEST(XcbWindowControl, WithoutADisplayIsUnavailableAndDoesNothing) {
    test::ScopedEnvironment environment;
    environment.set("DISPLAY", std::nullopt);
    // Constructed after DISPLAY is removed, so that it cannot find an X server at any point.
    platform::XcbWindowControl control;
    EXPECT_FALSE(control.available());
    EXPECT_TRUE(control.windows().empty());
    EXPECT_EQ(control.activeWindow(), std::nullopt);
    // The requests share one signature, so a single loop can check that each reports failure; the
    // window number is arbitrary, as there is no window to find.
    for (auto request : {&platform::WindowControl::minimize, &platform::WindowControl::unminimize,
                         &platform::WindowControl::raise, &platform::WindowControl::activate,
                         &platform::WindowControl::close}) {
        EXPECT_FALSE((control.*request)(1));
    }
}

TEST(XcbWindowControl, UnderWaylandIsUnavailable) {
    test::ScopedEnvironment environment;
    // DISPLAY is left as it was: even if an X server can be reached, a set WAYLAND_DISPLAY is
    // enough to make the control unavailable.
    environment.set("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    platform::XcbWindowControl control;
    EXPECT_FALSE(control.available());
    EXPECT_TRUE(control.windows().empty());
}

}  // namespace
}  // namespace pellora

#include "LinuxRunningApplicationTest.moc"
