/*
 * Runs real programs on the test's X display and drives them through a LinuxWorkspace, checking
 * what each call does to the actual processes and windows. The fixture collects the workspace's
 * launch and termination notices in two lists, and the tests wait on those lists, on window lists
 * read from the X server and on event logs that the started program writes under its pid. Nearly
 * each step takes effect in another process, so results are polled with waitUntil rather than read
 * once. Further cases cover bundles, a second X server, programs started by a script, and a
 * workspace without receivers.
 */
#include "platform/linux/LinuxWorkspace.h"

#include "platform/linux/DesktopLauncher.h"
#include "platform/linux/LinuxRunningApplication.h"
#include "platform/linux/ProcessTable.h"
#include "platform/linux/QtDispatch.h"
#include "platform/linux/XcbWindowControl.h"
#include "platform/linux/XdgFileLocations.h"
#include "support/InstalledApplications.h"
#include "support/QtPrinting.h"
#include "support/ScopedEnvironment.h"
#include "support/TestContext.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>

namespace pellora {
namespace {

using platform::LinuxRunningApplication;
using platform::LinuxWorkspace;
using platform::ProcessTable;
using platform::RunningApplication;
using platform::RunningApplicationPtr;

// Every test process sees the others' applications too (the same user runs them all), so each
// one's identifiers are its own.
const QString kIdentifier =
    QStringLiteral("org.pellora.test.WindowApp%1").arg(QCoreApplication::applicationPid());
const QString kBundleIdentifier =
    QStringLiteral("org.pellora.test.Bundle%1").arg(QCoreApplication::applicationPid());
const QString kTerminalIdentifier =
    QStringLiteral("org.pellora.test.Terminal%1").arg(QCoreApplication::applicationPid());
const QString kScriptIdentifier =
    QStringLiteral("org.pellora.test.Script%1").arg(QCoreApplication::applicationPid());
const QString kQuietIdentifier =
    QStringLiteral("org.pellora.test.Quiet%1").arg(QCoreApplication::applicationPid());

// A process with no start time in the process table is taken to be gone, so this can be polled
// after a quit.
bool hasEnded(pid_t pid) {
    return ProcessTable::startTime(pid) == std::nullopt;
}

// A real application under a real window manager: launched, seen, hidden, shown, activated,
// reopened and quit through the workspace.
class WorkspaceDisplayTest : public test::ContextTest {
protected:
    WorkspaceDisplayTest() {
        // The XDG search path for system data now lies below the test's own home, so desktop
        // entries installed on the machine do not mix with the ones written here.
        environment.set("XDG_DATA_DIRS", home.root() + QStringLiteral("/system"));
        records = home.root() + QStringLiteral("/records");
        QDir().mkpath(records);
        // Started programs inherit this variable and leave their logs in that folder, where
        // events() looks them up by pid.
        environment.set("PELLORA_RECORD_DIR", records);
        // Written before the workspace exists, so a test can look the entry up at once; a bundle
        // added later has to be waited for.
        entry = installDesktopEntry();
        windows = std::make_unique<platform::XcbWindowControl>();
        workspace = std::make_unique<LinuxWorkspace>(locations, *windows, dispatch);
        // Both handlers drop foreign applications, because tests wait on the mere size of these
        // lists and another test process's program would end such a wait too early.
        QObject::connect(workspace.get(), &platform::Workspace::didLaunchApplication,
                         [this](const RunningApplicationPtr& app) {
                             if (isOurs(app)) {
                                 launched.push_back(app);
                             }
                         });
        QObject::connect(workspace.get(), &platform::Workspace::didTerminateApplication,
                         [this](const RunningApplicationPtr& app) {
                             if (isOurs(app)) {
                                 terminated.push_back(app);
                             }
                         });
    }

    // A test that stops at a failed assertion leaves its program running, so whatever was noted at
    // launch is killed here. The result is ignored, since many of these have already quit.
    ~WorkspaceDisplayTest() override {
        for (const RunningApplicationPtr& app : launched) {
            ::kill(app->processIdentifier(), SIGKILL);
        }
    }

    // Compares against the identifiers of this test process, which contain its pid; an application
    // of a parallel run has another number at the end and is refused.
    static bool isOurs(const RunningApplicationPtr& app) {
        for (const QString& identifier : {kIdentifier, kBundleIdentifier, kTerminalIdentifier,
                                          kScriptIdentifier, kQuietIdentifier}) {
            if (app->bundleIdentifier() == identifier) {
                return true;
            }
        }
        return false;
    }

    // The identifier becomes the file name before ".desktop", and the tests expect the workspace
    // to report that same text as the bundle identifier. Returns the path of the entry, ready for
    // launch().
    QString writeEntry(const QString& identifier, const QString& exec) {
        return test::writeDesktopEntry(
            home.dataHome() + QStringLiteral("/applications"),
            identifier + QStringLiteral(".desktop"),
            {QStringLiteral("Type=Application"), QStringLiteral("Name=") + identifier,
             QStringLiteral("Exec=") + exec});
    }

    // The instances listed now of `identifier`.
    std::vector<std::shared_ptr<LinuxRunningApplication>> instancesOf(const QString& identifier) {
        std::vector<std::shared_ptr<LinuxRunningApplication>> result;
        for (const RunningApplicationPtr& app : workspace->runningApplications()) {
            if (app->bundleIdentifier() == identifier) {
                // The cast is unchecked and relies on the workspace listing
                // LinuxRunningApplication objects; callers need that type to reach processes().
                result.push_back(std::static_pointer_cast<LinuxRunningApplication>(app));
            }
        }
        return result;
    }

    // The quotes inside Exec keep the title, which has spaces, together as one argument. The
    // program's bus name is the same as the entry's identifier.
    QString installDesktopEntry() {
        return test::writeDesktopEntry(
            home.dataHome() + QStringLiteral("/applications"),
            kIdentifier + QStringLiteral(".desktop"),
            {QStringLiteral("Type=Application"), QStringLiteral("Name=Window App"),
             QStringLiteral("Exec=%1 --title \"Pellora Test Window\" --bus-name %2")
                 .arg(test::testProgram(QStringLiteral("window-app")), kIdentifier)});
    }

    // The running instance of `pid`, read afresh.
    RunningApplicationPtr running(pid_t pid) {
        // Asks the workspace for its list on each call, so a null result means that no instance
        // with this pid is listed at the moment, which is how the tests see that a quit
        // application is gone.
        for (const RunningApplicationPtr& app : workspace->runningApplications()) {
            if (app->processIdentifier() == pid) {
                return app;
            }
        }
        return nullptr;
    }

    QStringList events(pid_t pid) const {
        QFile file(records + QStringLiteral("/%1.events").arg(pid));
        // The log may not be there yet when a test starts polling; that counts as no events rather
        // than as a failure.
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        // One event stands on each line, and skipping empty parts drops the piece after the last
        // line break.
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Filters the display's windows by the pid they carry. The result is empty both before a
    // program has put up a window and after its windows are gone, so tests wait on it in both
    // directions.
    std::vector<platform::WindowControl::WindowInfo> windowsOf(pid_t pid) {
        std::vector<platform::WindowControl::WindowInfo> result;
        for (const auto& window : windows->windows()) {
            if (window.pid == pid) {
                result.push_back(window);
            }
        }
        return result;
    }

    void screenshot(const QString& name) {
        QDir().mkpath(QStringLiteral(PELLORA_SCREENSHOTS_DIR));
        // Window 0 stands for the whole screen, so the picture also shows what the window manager
        // drew.
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        EXPECT_TRUE(shot.save(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/") + name));
    }

    // Launched through the workspace; returns the instance its launch notice named.
    RunningApplicationPtr launch(const QUrl& url, bool activates = true) {
        // Counted before the launch, so that the notice of an earlier launch cannot be mistaken
        // for this one: with one application already noted, the wait ends when the list holds two.
        const std::size_t before = launched.size();
        // The ASSERT macros return without a value and so cannot be used in this function. A
        // launch whose notice never comes gives null instead, which callers have to assert on
        // before using the result.
        EXPECT_TRUE(workspace->openApplication(url, activates));
        if (!test::waitUntil([&] { return launched.size() > before; })) {
            return nullptr;
        }
        return launched.back();
    }

    test::ScopedEnvironment environment;
    QString records;
    QString entry;  // the desktop entry of kIdentifier
    // The locations, the dispatch and the window control are handed to the workspace, so they are
    // declared before it: members are destroyed in reverse order, and the workspace goes first.
    platform::XdgFileLocations locations;
    platform::QtDispatch dispatch;
    std::unique_ptr<platform::XcbWindowControl> windows;
    std::unique_ptr<LinuxWorkspace> workspace;
    // Notices in order of arrival, restricted to the identifiers of this process; launch() and the
    // tests read the newest from the back.
    std::vector<RunningApplicationPtr> launched;
    std::vector<RunningApplicationPtr> terminated;
};

TEST_F(WorkspaceDisplayTest, DrivesARealApplicationFromLaunchToPoliteQuit) {
    ASSERT_TRUE(windows->available()) << "no EWMH window manager on the test display";
    ASSERT_EQ(workspace->urlForApplication(kIdentifier), std::optional(QUrl::fromLocalFile(entry)));

    const RunningApplicationPtr notice = launch(QUrl::fromLocalFile(entry));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->bundleIdentifier(), kIdentifier);
    const pid_t pid = notice->processIdentifier();

    // Its window comes up, has its pid, and the launch asked for it to be in front.
    ASSERT_TRUE(test::waitUntil([&] { return !windowsOf(pid).empty(); }));
    // Taken from the list instead of reusing the notice, so the steps below also prove that a
    // listed instance can be driven.
    RunningApplicationPtr app = running(pid);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier(), kIdentifier);
    EXPECT_TRUE(test::waitUntil([&] { return app->isActive(); }));
    EXPECT_FALSE(app->isHidden());
    // A window can exist before it has any content; waiting for the paint keeps the screenshot
    // from showing an empty frame.
    EXPECT_TRUE(test::waitUntil([&] { return events(pid).contains(QStringLiteral("painted")); }));
    screenshot(QStringLiteral("workspace-launched.png"));

    EXPECT_TRUE(app->hide());
    EXPECT_TRUE(test::waitUntil([&] { return app->isHidden(); }));
    // Relies on a minimized window staying in the window list, since front() on an empty result
    // would be undefined.
    EXPECT_TRUE(windowsOf(pid).front().minimized);
    // The window manager moves the focus separately from minimizing the window, so the loss of
    // activity gets its own wait.
    EXPECT_TRUE(test::waitUntil([&] { return !app->isActive(); }));

    EXPECT_TRUE(app->unhide());
    EXPECT_TRUE(test::waitUntil([&] { return !app->isHidden(); }));

    // Showing the windows again is not taken to bring them to the front; activation is asked for
    // and checked as a step of its own.
    EXPECT_TRUE(app->activate(RunningApplication::Activation::AllWindows));
    EXPECT_TRUE(test::waitUntil([&] { return app->isActive(); }));

    // The call's effect is read from the program's own log, which shows that the request reached
    // the process.
    app->reopen();
    EXPECT_TRUE(test::waitUntil([&] { return events(pid).contains(QStringLiteral("activated")); }));

    EXPECT_TRUE(app->terminate());
    // The notice marks the end of the process, so the log is complete by then and the checks below
    // need no wait.
    ASSERT_TRUE(test::waitUntil([&] { return !terminated.empty(); }));
    EXPECT_EQ(terminated.back()->processIdentifier(), pid);
    EXPECT_EQ(terminated.back()->bundleIdentifier(), kIdentifier);
    EXPECT_TRUE(events(pid).contains(QStringLiteral("closed")));
    EXPECT_EQ(running(pid), nullptr);
}

TEST_F(WorkspaceDisplayTest, ForceQuitsARealApplication) {
    ASSERT_TRUE(windows->available());
    const RunningApplicationPtr app = launch(QUrl::fromLocalFile(entry));
    ASSERT_TRUE(app);
    const pid_t pid = app->processIdentifier();
    ASSERT_TRUE(test::waitUntil([&] { return !windowsOf(pid).empty(); }));

    // The counterpart of the polite quit: the program must not get the chance to write "closed" to
    // its log.
    EXPECT_TRUE(app->forceTerminate());
    ASSERT_TRUE(test::waitUntil([&] { return !terminated.empty(); }));
    EXPECT_EQ(terminated.back()->processIdentifier(), pid);
    EXPECT_FALSE(events(pid).contains(QStringLiteral("closed")));
    // The X server removes a dead client's windows on its own time, possibly after the termination
    // notice, hence a separate wait.
    EXPECT_TRUE(test::waitUntil([&] { return windowsOf(pid).empty(); }));
}

TEST_F(WorkspaceDisplayTest, FindsAndLaunchesABundleInTheApplicationsFolder) {
    ASSERT_TRUE(windows->available());
    const QString identifier = kBundleIdentifier;
    // The bundle lies one folder below Applications and has spaces in its path, so the lookup has
    // to descend into subfolders and keep the path whole.
    const QString bundle =
        test::writeBundle(home.path(QStringLiteral("Applications/Pellora Groups/Display Test.app")),
                          {identifier, QStringLiteral("Display Test"),
                           test::testProgram(QStringLiteral("window-app"))});
    // The workspace sees the new bundle once the folder watch has told it.
    ASSERT_TRUE(test::waitUntil([&] {
        return workspace->urlForApplication(identifier) ==
               std::optional(QUrl::fromLocalFile(bundle));
    }));

    const RunningApplicationPtr app = launch(QUrl::fromLocalFile(bundle));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier(), identifier);
    const pid_t pid = app->processIdentifier();
    ASSERT_TRUE(test::waitUntil([&] { return !windowsOf(pid).empty(); }));
    EXPECT_TRUE(test::waitUntil([&] { return app->isActive(); }));
    EXPECT_TRUE(test::waitUntil([&] { return events(pid).contains(QStringLiteral("painted")); }));
    screenshot(QStringLiteral("workspace-bundle.png"));

    // Another workspace, which launched nothing, knows it by its bundle's executable.
    LinuxWorkspace fresh(locations, *windows, dispatch);
    bool found = false;
    // Pid and identifier must match on the same instance; finding each on a different application
    // would prove nothing.
    for (const RunningApplicationPtr& other : fresh.runningApplications()) {
        found =
            found || (other->processIdentifier() == pid && other->bundleIdentifier() == identifier);
    }
    EXPECT_TRUE(found);

    EXPECT_TRUE(app->terminate());
    ASSERT_TRUE(test::waitUntil([&] { return !terminated.empty(); }));
    EXPECT_EQ(terminated.back()->bundleIdentifier(), identifier);
}

// An X server of our own, as another session of the same user has.
class SecondDisplay {
public:
    // Tries random display numbers until a server of its own runs on one. bounded(20000) yields 0
    // to 19999, so the names go from :30200 to :50199. After twenty failed attempts the name stays
    // empty, and users must check for that before setting DISPLAY to it.
    SecondDisplay() {
        for (int attempt = 0; attempt < 20 && name_.isEmpty(); ++attempt) {
            const QString name =
                QStringLiteral(":%1").arg(30200 + QRandomGenerator::global()->bounded(20000));
            // The server would normally reset when its last client leaves, and answers() is such a
            // client, connecting and leaving again; -noreset keeps it as it is.
            server_.start(
                QStringLiteral("Xvfb"),
                {name, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24"),
                 QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
            if (!server_.waitForStarted(30000)) {
                continue;
            }
            // A number in use makes it exit at once.
            if (test::waitUntil(
                    [&] { return server_.state() != QProcess::Running || answers(name); }) &&
                server_.state() == QProcess::Running) {
                // An answer alone could come from another server that already holds this number,
                // so the name is kept only if our process is still running after the wait.
                name_ = name;
            } else {
                // QProcess refuses to start while its process is running, so the failed server has
                // to be gone before the next attempt.
                stop();
            }
        }
    }
    ~SecondDisplay() { stop(); }
    const QString& name() const { return name_; }

private:
    static bool answers(const QString& name) {
        // xcb_connect returns a connection object even when it fails; the error check tells the
        // two apart, and the object has to be disconnected in both cases.
        xcb_connection_t* connection = xcb_connect(name.toLatin1().constData(), nullptr);
        const bool ok = connection && !xcb_connection_has_error(connection);
        xcb_disconnect(connection);
        return ok;
    }
    void stop() {
        if (server_.state() != QProcess::NotRunning) {
            server_.kill();
            // Waiting after the kill lets the same QProcess be started again and keeps it from
            // being destroyed with its process still running. Does nothing if no server runs.
            server_.waitForFinished(30000);
        }
    }

    QProcess server_;
    // Empty until a server of ours has answered on that display.
    QString name_;
};

TEST_F(WorkspaceDisplayTest, AnotherXSessionsTerminalIsNeitherListedNorQuit) {
    ASSERT_TRUE(windows->available());
    SecondDisplay second;
    ASSERT_FALSE(second.name().isEmpty()) << "no second X server";
    const QString terminal = writeEntry(kTerminalIdentifier, QStringLiteral("xterm"));

    // The same user's other session starts the terminal from the same desktop entry there.
    pid_t elsewhere = 0;
    {
        test::ScopedEnvironment session;
        session.set("DISPLAY", second.name());
        // Goes straight to the launcher instead of through the workspace, so the workspace has not
        // started this terminal itself and must tell from the process that it belongs to another
        // session. DISPLAY is changed for this block alone, as the second terminal has to open on
        // the test display.
        ASSERT_TRUE(platform::DesktopLauncher::launchDesktopEntry(
            terminal, {}, [&](pid_t pid) { elsewhere = pid; }));
    }
    // Also checks that the callback has run by the time the launcher returned.
    ASSERT_GT(elsewhere, 0);
    // A pid can be given out again, so the start time is kept along with it; together they
    // identify this one process in the last check.
    const std::uint64_t elsewhereStart = ProcessTable::startTime(elsewhere).value_or(0);
    // Up and running there: its shell has started.
    ASSERT_TRUE(test::waitUntil([&] {
        for (const auto& process : ProcessTable::list(::getuid())) {
            if (process.parent == elsewhere) {
                return true;
            }
        }
        return false;
    }));

    const RunningApplicationPtr ours = launch(QUrl::fromLocalFile(terminal), false);
    ASSERT_TRUE(ours);
    const pid_t pid = ours->processIdentifier();
    ASSERT_TRUE(test::waitUntil([&] { return !windowsOf(pid).empty(); }));

    // Two terminals of the same user now run from the same entry, yet the list may hold only the
    // one on this workspace's display.
    const auto listed = instancesOf(kTerminalIdentifier);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front()->processIdentifier(), pid);
    // Its shell, in a session of its own, is not part of the terminal's instance.
    EXPECT_THAT(listed.front()->processes(), ::testing::ElementsAre(pid));

    for (const auto& app : listed) {
        EXPECT_TRUE(app->terminate());
    }
    // The end of the process and the notice about it are separate events, so each is waited for.
    ASSERT_TRUE(test::waitUntil([&] { return hasEnded(pid); }));
    ASSERT_TRUE(test::waitUntil([&] {
        return std::any_of(terminated.begin(), terminated.end(),
                           [&](const auto& app) { return app->processIdentifier() == pid; });
    }));
    EXPECT_TRUE(instancesOf(kTerminalIdentifier).empty());
    // An equal start time shows that it is still the same process and not a later one under the
    // same pid. It is then killed by hand, because the fixture kills only what its launch notices
    // named.
    EXPECT_EQ(ProcessTable::startTime(elsewhere), std::optional(elsewhereStart));
    ::kill(elsewhere, SIGKILL);
}

struct ScriptCase {
    const char* name;
    const char* program;  // "window-app" for ours, else a path
    bool waits;           // the script waits for its program, or ends at once
};

// GoogleTest finds this function by its name and uses it to print the parameter; without it a
// failure would show the struct's raw bytes.
void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << c.name;
}

class LauncherScriptDisplayTest : public WorkspaceDisplayTest,
                                  public ::testing::WithParamInterface<ScriptCase> {};

// A desktop entry whose program is a script that starts the real program without exec.
TEST_P(LauncherScriptDisplayTest, HideActivateAndQuitReachTheProgramsWindows) {
    ASSERT_TRUE(windows->available());
    // The table cannot hold the path of our program, which is worked out at run time, so it holds
    // a marker that is replaced here.
    const bool ownProgram = QLatin1String(GetParam().program) == QLatin1String("window-app");
    const QString program = ownProgram ? test::testProgram(QStringLiteral("window-app"))
                                       : QString::fromUtf8(GetParam().program);
    const QString script = home.path(QStringLiteral("bin/start-") + kScriptIdentifier);
    QDir().mkpath(QFileInfo(script).absolutePath());
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // For the clock this writes "#!/bin/sh", "/usr/bin/xclock &" and "wait". The ampersand gives
    // the program a pid other than the script's. Without the last line the shell ends at once and
    // leaves its program running without it.
    file.write("#!/bin/sh\n" + QFile::encodeName(program) + " &\n" +
               (GetParam().waits ? "wait\n" : ""));
    file.close();
    // The entry names the script itself as its program, so the file needs the execute bit to be
    // started.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const RunningApplicationPtr notice =
        launch(QUrl::fromLocalFile(writeEntry(kScriptIdentifier, script)));
    ASSERT_TRUE(notice);
    // This is the script's pid. It goes on naming the instance below, even in the case where the
    // script has already ended.
    const pid_t leader = notice->processIdentifier();
    ASSERT_TRUE(test::waitUntil([&] {
        const RunningApplicationPtr app = running(leader);
        return app && !app->isHidden();
    }));
    if (!GetParam().waits) {
        ASSERT_TRUE(test::waitUntil([&] { return hasEnded(leader); }));
    }
    // Read again after the script's end: the list must still hold the instance under the old pid,
    // now kept alive by the program that the script started.
    const auto app = std::static_pointer_cast<LinuxRunningApplication>(running(leader));
    ASSERT_TRUE(app);
    // The first of each pair is a pid. Just one process is expected to have taken over, and the
    // windows must belong to it and not to the script.
    ASSERT_EQ(app->inheritors().size(), 1u);
    const pid_t shown = app->inheritors().front().first;
    ASSERT_FALSE(windowsOf(shown).empty());
    EXPECT_TRUE(windowsOf(leader).empty());
    EXPECT_EQ(app->bundleIdentifier(), kScriptIdentifier);
    if (ownProgram) {
        EXPECT_TRUE(test::waitUntil([&] { return app->isActive(); }));
    }

    EXPECT_TRUE(app->hide());
    EXPECT_TRUE(test::waitUntil([&] { return app->isHidden(); }));
    EXPECT_TRUE(windowsOf(shown).front().minimized);
    EXPECT_TRUE(app->unhide());
    EXPECT_TRUE(test::waitUntil([&] { return !app->isHidden(); }));
    EXPECT_TRUE(app->activate(RunningApplication::Activation::AllWindows));
    if (ownProgram) {
        // The clock takes no focus; ours does.
        EXPECT_TRUE(test::waitUntil([&] { return app->isActive(); }));
    }

    EXPECT_TRUE(app->terminate());
    // Both processes must be gone: the quit has to reach the program, and a waiting script ends
    // once its program has.
    ASSERT_TRUE(test::waitUntil([&] { return hasEnded(shown) && hasEnded(leader); }));
    ASSERT_TRUE(test::waitUntil([&] {
        // The notice carries the script's pid, although the windows belonged to the other process.
        return std::any_of(terminated.begin(), terminated.end(),
                           [&](const auto& ended) { return ended->processIdentifier() == leader; });
    }));
    // Only our program writes an event log; the clock has none to look at.
    if (ownProgram) {
        EXPECT_TRUE(events(shown).contains(QStringLiteral("closed")));
    }
    ::kill(shown, SIGKILL);
}

// One row keeps the script alive beside its program and the other lets it end first, so the
// instance is tested both with and without its first process.
INSTANTIATE_TEST_SUITE_P(
    Table, LauncherScriptDisplayTest,
    ::testing::Values(ScriptCase{"xclock, waited for", "/usr/bin/xclock", true},
                      ScriptCase{"our window, the script ends at once", "window-app", false}));

TEST_F(WorkspaceDisplayTest, ALaunchThatAsksToComeToTheFrontGetsThereWithoutAReceiver) {
    ASSERT_TRUE(windows->available());
    // Hides the fixture's member of the same name, so the launches below use this entry and not
    // the one installed by the constructor.
    const QString entry =
        writeEntry(kQuietIdentifier, test::testProgram(QStringLiteral("window-app")) +
                                         QStringLiteral(" --no-activate"));
    // A workspace whose notices nobody receives.
    LinuxWorkspace quiet(locations, *windows, dispatch);
    // With no notice to wait for, the new pid is found by comparing the log files before and after
    // the launch: a new "4321.events" gives the base name "4321" and so pid 4321. It stays 0 if no
    // file appears, which the callers assert against. The wait also covers painting and the
    // window, so the window is up on return.
    auto start = [&](bool activates) {
        const auto before = QDir(records).entryList({QStringLiteral("*.events")});
        EXPECT_TRUE(quiet.openApplication(QUrl::fromLocalFile(entry), activates));
        pid_t pid = 0;
        EXPECT_TRUE(test::waitUntil([&] {
            for (const QString& name : QDir(records).entryList({QStringLiteral("*.events")})) {
                if (!before.contains(name)) {
                    pid = QFileInfo(name).baseName().toInt();
                }
            }
            return pid > 0 && events(pid).contains(QStringLiteral("painted")) &&
                   !windowsOf(pid).empty();
        }));
        return pid;
    };
    // Compares window ids, as the active window is reported without a pid. With no active window
    // at all the answer is false.
    auto isActive = [&](pid_t pid) {
        const std::optional<platform::WindowControl::Window> active = windows->activeWindow();
        const auto list = windowsOf(pid);
        return active && std::any_of(list.begin(), list.end(),
                                     [&](const auto& w) { return w.window == *active; });
    };

    // Left alone, the window manager does not bring it to the front.
    const pid_t unasked = start(false);
    ASSERT_GT(unasked, 0);
    ASSERT_FALSE(isActive(unasked));

    const pid_t asked = start(true);
    ASSERT_GT(asked, 0);
    EXPECT_TRUE(test::waitUntil([&] { return isActive(asked); }));
    // These two are killed by pid here, as the fixture's clean-up goes by the notices of its own
    // workspace and not by what this one started.
    for (pid_t pid : {unasked, asked}) {
        ::kill(pid, SIGKILL);
    }
}

}  // namespace
}  // namespace pellora
