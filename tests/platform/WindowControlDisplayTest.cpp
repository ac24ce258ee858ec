/*
 * Runs a window control against real X servers and checks which process it names as a window's
 * owner, and how it takes the loss of its server. The tests start programs such as xclock under an
 * instance name of their own, wait until the control lists that name, then compare the listed pid
 * with the started process. Tests that need a server without an extension, or one that can be
 * killed, bring up Xvfb with openbox and build the control against it; the others use the
 * session's display. Programs started through the fixture are ended by its destructor, after the
 * test body's own objects are gone.
 */
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/ProcessTable.h"
#include "platform/linux/QtDispatch.h"
#include "platform/linux/XcbWindowControl.h"
#include "platform/linux/XdgFileLocations.h"
#include "support/InstalledApplications.h"
#include "support/QtPrinting.h"
#include "support/ScopedEnvironment.h"
#include "support/TestContext.h"
#include "support/Waiting.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <iostream>
#include <memory>

#include <dirent.h>
#include <unistd.h>

namespace pellora {
namespace {

using platform::ProcessTable;
using platform::WindowControl;
using platform::XcbWindowControl;

// Instance names of our own, so that windows of other tests on the same server never match.
QString uniqueName(const char* what) {
    // In process 4242, "liar" becomes "pellora-liar-4242". The same word gives the same name again
    // within one process, so tests use different words.
    return QStringLiteral("pellora-%1-%2").arg(QLatin1String(what)).arg(::getpid());
}

// The buffer is zeroed and its last byte is withheld from gethostname, so the name is terminated
// even when it had to be cut.
QByteArray thisHost() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return QByteArray(name);
}

// Processor time used by this whole process, not time passed: a process asleep in its event loop
// adds next to nothing. 2 s and 500000000 ns give 2.5.
double cpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// An X server of the test's own with openbox on it, for what must not happen to the session's
// display: a server without X-Resource, a server that dies.
class ExtraDisplay {
public:
    ExtraDisplay() = default;
    ExtraDisplay(const ExtraDisplay&) = delete;
    ExtraDisplay& operator=(const ExtraDisplay&) = delete;
    // SIGTERM rather than the default SIGKILL, so that the server can remove its socket and lock
    // file before it goes.
    ~ExtraDisplay() { stop(SIGTERM); }

    // On a free display number, or on `number` again.
    bool start(const QStringList& options = {}, int number = 0) {
        // Kept for restart(), which passes this very member back in; assigning a QStringList to
        // itself is harmless.
        options_ = options;
        for (int attempt = 0; attempt < 20; ++attempt) {
            // A random number lies between 100 and 30099, and a failure moves on to another one,
            // up to 20 times. A number given by the caller is tried once, since no other would do.
            number_ = number ? number
                             : 100 + static_cast<int>(QRandomGenerator::global()->bounded(30000));
            if (startServer() && startWindowManager()) {
                return true;
            }
            // Also ends a server whose window manager did not come up; a QProcess that still runs
            // cannot be started again.
            stop(SIGTERM);
            if (number) {
                return false;
            }
        }
        return false;
    }
    // The number stays the same so that a client which knows the display by name can find it
    // again. Needs an earlier start(): until then number_ is 0, which asks for a random one.
    bool restart() { return start(options_, number_); }

    // SIGKILL: the server ends as in a crash, without a word to its clients.
    void stop(int signal = SIGKILL) {
        for (QProcess* process : {&windowManager_, &server_}) {
            // A process that is not running has processId() 0, and kill(0, ...) would signal the
            // test's own process group.
            if (process->state() != QProcess::NotRunning) {
                ::kill(static_cast<pid_t>(process->processId()), signal);
                // Reaps the process and brings the QProcess back to NotRunning, which the next
                // start needs.
                process->waitForFinished();
            }
        }
        // What it said at its start, not to be taken for what it says at the next one.
        server_.readAllStandardOutput();
    }

    QString name() const { return QStringLiteral(":%1").arg(number_); }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), name());
        return environment;
    }

    // A window control of this display alone.
    std::unique_ptr<XcbWindowControl> control() const {
        // DISPLAY names this server only while the control is being constructed, so later controls
        // and programs of the test still get the session's display.
        test::ScopedEnvironment scoped;
        scoped.set("DISPLAY", name());
        return std::make_unique<XcbWindowControl>();
    }

private:
    // -displayfd: the server writes its number once it accepts clients.
    bool startServer() {
        // The display number is awaited on standard output, so nothing written to standard error
        // may be mixed into it.
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        server_.setStandardErrorFile(QProcess::nullDevice());
        // Without -noreset the server would reset itself when its last client leaves, and the
        // probes below are clients that come and go.
        server_.start(QStringLiteral("Xvfb"),
                      QStringList{name(), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                  QStringLiteral("-noreset"), QStringLiteral("-displayfd"),
                                  QStringLiteral("1")} +
                          options_);
        // The wait ends on a line of output or on the server's exit, for instance because the
        // number is taken. The last check tells the two apart. The line itself stays unread until
        // stop() drops it.
        return server_.waitForStarted() && test::waitUntil([&] {
                   return server_.state() != QProcess::Running || server_.canReadLine();
               }) &&
               server_.state() == QProcess::Running;
    }

    bool startWindowManager() {
        windowManager_.setProcessEnvironment(environment());
        windowManager_.setStandardOutputFile(QProcess::nullDevice());
        windowManager_.setStandardErrorFile(QProcess::nullDevice());
        // --sm-disable keeps openbox from connecting to the session manager of the desktop the
        // test may run on.
        windowManager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        // Its check window comes up before it takes the windows being mapped; the work area
        // comes after.
        return windowManager_.waitForStarted() && test::waitUntil([&] {
                   // xprop prints " = " before a property's value and a "not found" text while it
                   // is unset, so the output is searched instead of relying on the exit code. Each
                   // round needs a new process, as one xprop reads the property once.
                   QProcess probe;
                   probe.start(QStringLiteral("xprop"),
                               {QStringLiteral("-display"), name(), QStringLiteral("-root"),
                                QStringLiteral("_NET_WORKAREA")});
                   return probe.waitForFinished() && probe.readAll().contains(" = ");
               });
    }

    QStringList options_;
    // 0 until the first start; afterwards the number that name() and restart() use.
    int number_ = 0;
    QProcess server_;
    QProcess windowManager_;
};

// Owns the programs a test starts and offers the lookups and property changes the tests share. The
// helpers take the control or the display as an argument, so they serve the session's server and
// an ExtraDisplay alike.
class WindowControlDisplayTest : public test::ContextTest {
protected:
    ~WindowControlDisplayTest() override {
        for (const auto& process : children) {
            // An ExtraDisplay local to the test is destroyed before this runs, so its clients may
            // have ended with their server already.
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    // Standard output and error are discarded. A program that cannot start is recorded as a
    // failure, but the test goes on with the returned process.
    QProcess& start(
        const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        // The vector holds pointers, so this reference stays valid when later starts make the
        // vector grow.
        auto& process = *children.emplace_back(std::make_unique<QProcess>());
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForStarted()) << qPrintable(program);
        return process;
    }

    // Asks the control for its list anew at each call and returns the first match, or nothing when
    // the name is not listed.
    static std::optional<WindowControl::WindowInfo> windowNamed(WindowControl& control,
                                                                const QString& instanceName) {
        for (const WindowControl::WindowInfo& window : control.windows()) {
            if (window.instanceName == instanceName) {
                return window;
            }
        }
        return std::nullopt;
    }

    static std::optional<WindowControl::WindowInfo> waitForWindow(WindowControl& control,
                                                                  const QString& instanceName) {
        std::optional<WindowControl::WindowInfo> found;
        // The predicate stores what it finds, so the window that ended the wait is the one
        // returned. When time runs out, found is empty, and callers have to check it.
        test::waitUntil([&] { return (found = windowNamed(control, instanceName)).has_value(); });
        return found;
    }

    // xprop on `display` (the session's when empty) for `window`.
    static bool xprop(const QString& display, WindowControl::Window window,
                      const QStringList& arguments) {
        QStringList all;
        if (!display.isEmpty()) {
            all << QStringLiteral("-display") << display;
        }
        all << QStringLiteral("-id") << QString::number(window) << arguments;
        // execute() blocks until xprop ends and returns a negative number when it cannot start or
        // crashes, so those cases come out as false too.
        return QProcess::execute(QStringLiteral("xprop"), all) == 0;
    }

    // Overwrites the window's own statement of its pid, stored as one 32-bit cardinal. Another
    // client may write it, which is why the property is no proof of ownership.
    static bool claimPid(const QString& display, WindowControl::Window window, pid_t pid) {
        return xprop(display, window,
                     {QStringLiteral("-f"), QStringLiteral("_NET_WM_PID"), QStringLiteral("32c"),
                      QStringLiteral("-set"), QStringLiteral("_NET_WM_PID"), QString::number(pid)});
    }

    // A process of another user that is not init: one that runs already, or, for root, a `sleep`
    // started as nobody. 0 when there is none.
    pid_t processOfAnotherUser() {
        if (DIR* proc = ::opendir("/proc")) {
            pid_t found = 0;
            while (dirent* entry = ::readdir(proc)) {
                // atoi turns names such as "self" or "meminfo" into 0, which the test for pid > 1
                // rejects together with init.
                const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
                // Empty when the owner cannot be told, for instance because the process ended
                // since the directory was read; such an entry is passed over.
                const std::optional<uid_t> owner = ProcessTable::owner(pid);
                if (pid > 1 && owner && *owner != ::getuid()) {
                    found = pid;
                    break;
                }
            }
            ::closedir(proc);
            if (found) {
                return found;
            }
        }
        // Only root can start a process as someone else.
        if (::getuid() != 0) {
            return 0;
        }
        const pid_t pid = static_cast<pid_t>(
            start(
                QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                 QStringLiteral("--clear-groups"), QStringLiteral("sleep"), QStringLiteral("600")})
                .processId());
        // setpriv replaces itself with sleep, so the pid stays the same, but it runs as root at
        // first. The pid is of use only once its owner has become 65534.
        return test::waitUntil([&] { return ProcessTable::owner(pid) == uid_t(65534); }) ? pid : 0;
    }

    // Filled by start() and kept to the end of the test, even for processes that have already
    // finished.
    std::vector<std::unique_ptr<QProcess>> children;
};

TEST_F(WindowControlDisplayTest, AWindowClaimingAnotherProcessIsOwnedByItsOwnProgram) {
    XcbWindowControl control;
    ASSERT_TRUE(control.available());
    // Has no window of its own. It is the process that would be named, and later killed, if the
    // clock's claim were believed.
    QProcess& unrelated = start(QStringLiteral("sleep"), {QStringLiteral("600")});
    const QString name = uniqueName("liar");
    QProcess& clock = start(QStringLiteral("xclock"), {QStringLiteral("-name"), name});
    const auto window = waitForWindow(control, name);
    ASSERT_TRUE(window);
    ASSERT_TRUE(claimPid({}, window->window, static_cast<pid_t>(unrelated.processId())));

    // The server's word about the client outranks the property just changed.
    EXPECT_EQ(windowNamed(control, name)->pid, clock.processId());

    // The workspace knows the clock by its window class alone, so the window's pid is all that
    // names the process a forced quit ends.
    test::ScopedEnvironment environment;
    // Set before the locations are built, so that a desktop entry installed on this machine cannot
    // be matched in place of the one written here.
    environment.set("XDG_DATA_DIRS", home.root() + QStringLiteral("/system"));
    const QString identifier = QStringLiteral("org.pellora.test.Clock%1").arg(::getpid());
    // StartupWMClass carries the unique instance name rather than XClock, so another clock on the
    // session's display does not match this entry.
    test::writeDesktopEntry(
        home.dataHome() + QStringLiteral("/applications"), identifier + QStringLiteral(".desktop"),
        {QStringLiteral("Type=Application"), QStringLiteral("Name=Clock"),
         QStringLiteral("Exec=xclock"), QStringLiteral("StartupWMClass=") + name});
    platform::XdgFileLocations locations;
    platform::QtDispatch dispatch;
    platform::LinuxWorkspace workspace(locations, control, dispatch);
    platform::RunningApplicationPtr app;
    for (const platform::RunningApplicationPtr& running : workspace.runningApplications()) {
        if (running->bundleIdentifier() == identifier) {
            app = running;
        }
    }
    ASSERT_TRUE(app);
    EXPECT_EQ(app->processIdentifier(), clock.processId());
    EXPECT_TRUE(app->forceTerminate());
    EXPECT_TRUE(clock.waitForFinished());
    // CrashExit means a signal ended the clock, as a forced quit does; an exit of its own would be
    // NormalExit.
    EXPECT_EQ(clock.exitStatus(), QProcess::CrashExit);
    // False means still running after 200 ms, which gives a signal sent to the wrong process time
    // to show.
    EXPECT_FALSE(unrelated.waitForFinished(200));
    EXPECT_EQ(unrelated.state(), QProcess::Running);
}

TEST_F(WindowControlDisplayTest, ProgramsOfThisSystemAreListedWithTheirOwnPids) {
    XcbWindowControl control;
    ASSERT_TRUE(control.available());
    struct Case {
        const char* program;
        const char* className;
    };
    for (const Case& c : {Case{"xterm", "XTerm"}, Case{"xclock", "XClock"}}) {
        SCOPED_TRACE(c.program);
        const QString name = uniqueName(c.program);
        QProcess& process = start(QString::fromLatin1(c.program), {QStringLiteral("-name"), name});
        const auto window = waitForWindow(control, name);
        ASSERT_TRUE(window);
        // The program is started directly, with no shell or wrapper between, so the QProcess pid
        // is the pid of the window's client.
        EXPECT_EQ(window->pid, process.processId());
        // -name changes the instance name alone; the class stays the program's own, such as
        // "XTerm".
        EXPECT_EQ(window->className, QLatin1String(c.className));
    }
}

TEST_F(WindowControlDisplayTest, AProgramOfAnotherUserOwnsNoWindowHere) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "only root can start a program as another user";
    }
    XcbWindowControl control;
    ASSERT_TRUE(control.available());
    const QString name = uniqueName("nobody");
    start(QStringLiteral("setpriv"),
          {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
           QStringLiteral("--clear-groups"), QStringLiteral("xclock"), QStringLiteral("-name"),
           name});
    const auto window = waitForWindow(control, name);
    ASSERT_TRUE(window);
    // The window is still listed, but with pid 0, which stands for no owner: a process of another
    // user is not named.
    EXPECT_EQ(window->pid, 0);
}

// The way sandboxed applications run: in a pid namespace of their own, where the program is
// pid 1 and says so in its window.
TEST_F(WindowControlDisplayTest, AProgramInItsOwnPidNamespaceIsListedWithItsPidHere) {
    // A trial run with `true` finds out whether namespaces are permitted, so that a refusal skips
    // the test instead of failing it.
    if (QProcess::execute(QStringLiteral("unshare"),
                          {QStringLiteral("--pid"), QStringLiteral("--fork"),
                           QStringLiteral("--mount-proc"), QStringLiteral("true")}) != 0) {
        GTEST_SKIP() << "unshare cannot make a pid namespace here";
    }
    XcbWindowControl control;
    ASSERT_TRUE(control.available());
    const QString name = uniqueName("sandboxed");
    QProcess& unshare =
        start(QStringLiteral("unshare"),
              {QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--mount-proc"),
               QStringLiteral("xclock"), QStringLiteral("-name"), name});
    const auto window = waitForWindow(control, name);
    ASSERT_TRUE(window);

    // Checks the premise: the window has to claim pid 1, or the expectations below would hold
    // without any translation between namespaces.
    QProcess claim;
    claim.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->window),
                                          QStringLiteral("_NET_WM_PID")});
    ASSERT_TRUE(claim.waitForFinished());
    EXPECT_TRUE(claim.readAll().trimmed().endsWith(" = 1")) << "it no longer claims to be init";

    // unshare forks the program: its only child.
    EXPECT_NE(window->pid, 1);
    EXPECT_EQ(ProcessTable::parent(window->pid), unshare.processId());
    // The pid is looked up in the test's own namespace, so a number carried over from the sandbox
    // would lead to some other program or to none.
    EXPECT_EQ(ProcessTable::executable(window->pid), QStringLiteral("/usr/bin/xclock"));
}

// A server without X-Resource cannot name a window's client: the window's own word counts, and
// only for a process of ours on this host.
TEST_F(WindowControlDisplayTest, WithoutTheServersWordOnlyALocalClaimOfOurOwnProcessCounts) {
    ExtraDisplay display;
    // Xvfb's "-extension NAME" switches that extension off.
    ASSERT_TRUE(display.start({QStringLiteral("-extension"), QStringLiteral("X-Resource")}));
    const auto control = display.control();
    ASSERT_TRUE(control->available());
    const QString name = uniqueName("claims");
    QProcess& clock =
        start(QStringLiteral("xclock"), {QStringLiteral("-name"), name}, display.environment());
    const auto window = waitForWindow(*control, name);
    ASSERT_TRUE(window);
    QProcess& unrelated = start(QStringLiteral("sleep"), {QStringLiteral("600")});
    const pid_t otherUser = processOfAnotherUser();

    const pid_t own = static_cast<pid_t>(clock.processId());
    const pid_t ours = static_cast<pid_t>(unrelated.processId());
    const QString here = QString::fromLocal8Bit(thisHost());
    // One claim and the owner expected for it; an owner of 0 means that the control names no
    // process.
    struct Case {
        const char* what;
        pid_t claimed;
        std::optional<QString> machine;  // WM_CLIENT_MACHINE; none removes it
        pid_t owner;
    };
    // The rows run in order on one window, and each that runs sets both properties, so none
    // depends on what the row before left. The "init" row expects 0 even when the test runs as
    // root, where pid 1 usually belongs to the same user.
    const Case cases[] = {
        {"its own program", own, here, own},
        {"its own program, in capitals", own, here.toUpper(), own},
        {"another process of ours: nothing tells otherwise", ours, here, ours},
        {"init", 1, here, 0},
        {"a process of another user", otherUser, here, 0},
        {"from another host", own, QStringLiteral("elsewhere.example.org"), 0},
        {"from no named host", own, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 0 is what processOfAnotherUser() returns when it finds none.
        if (c.claimed == 0) {
            std::cout << "no process of another user to claim; row skipped\n";
            continue;
        }
        ASSERT_TRUE(claimPid(display.name(), window->window, c.claimed));
        ASSERT_TRUE(xprop(
            display.name(), window->window,
            c.machine
                ? QStringList{QStringLiteral("-f"), QStringLiteral("WM_CLIENT_MACHINE"),
                              QStringLiteral("8s"), QStringLiteral("-set"),
                              QStringLiteral("WM_CLIENT_MACHINE"), *c.machine}
                : QStringList{QStringLiteral("-remove"), QStringLiteral("WM_CLIENT_MACHINE")}));
        // Read afresh after the change: a pid remembered from the first rows would fail in the
        // later ones.
        EXPECT_EQ(windowNamed(*control, name)->pid, c.owner);
    }
}

// The warnings of window control, for as long as it lives.
class WindowLog {
public:
    // Only one may live at a time. The state is static because a message handler is a plain
    // function; a second log would save record() as its own predecessor, and record() would then
    // call itself without end.
    WindowLog() {
        messages().clear();
        previous() = qInstallMessageHandler(record);
    }
    ~WindowLog() { qInstallMessageHandler(previous()); }
    WindowLog(const WindowLog&) = delete;
    WindowLog& operator=(const WindowLog&) = delete;

    static std::vector<std::string>& messages() {
        static std::vector<std::string> list;
        return list;
    }

private:
    static QtMessageHandler& previous() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    // Keeps warnings of the one category and passes every message on, so the test's output loses
    // nothing. The category may be null, hence the check before it becomes a string.
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtWarningMsg && context.category &&
            std::string(context.category) == "com.ostrel.pellora.windows") {
            messages().push_back(text.toStdString());
        }
        previous()(type, context, text);
    }
};

TEST_F(WindowControlDisplayTest, ALostServerCostsNoTimeAndIsReachedAgainWhenItReturns) {
    ExtraDisplay display;
    ASSERT_TRUE(display.start());
    const auto control = display.control();
    ASSERT_TRUE(control->available());
    int changes = 0;
    QObject::connect(control.get(), &WindowControl::windowsChanged, [&] { ++changes; });
    // Installed once the control is connected, so that the counts below cover the loss and the
    // return, not the connecting.
    WindowLog log;

    // A window of this very process, which outlives the server, known by its class alone to a
    // workspace that watches.
    // Only while it is looked at: openbox, started again below, needs the system's data folders.
    auto environment = std::make_unique<test::ScopedEnvironment>();
    environment->set("XDG_DATA_DIRS", home.root() + QStringLiteral("/system"));
    const QString name = uniqueName("survivor");
    const QString identifier = QStringLiteral("org.pellora.test.Survivor%1").arg(::getpid());
    test::writeDesktopEntry(
        home.dataHome() + QStringLiteral("/applications"), identifier + QStringLiteral(".desktop"),
        {QStringLiteral("Type=Application"), QStringLiteral("Name=Survivor"),
         QStringLiteral("Exec=xclock"), QStringLiteral("StartupWMClass=") + name});
    // A raw xcb connection, because Xlib by default ends the process when its server goes away,
    // while xcb only marks the connection as failed.
    xcb_connection_t* own = xcb_connect(display.name().toLocal8Bit().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(own));
    const xcb_window_t window = xcb_generate_id(own);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(own)).data;
    xcb_create_window(own, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    // WM_CLASS is two strings, instance then class, each with its closing zero, and the length has
    // to count both zeros. "pellora-survivor-4242" has 21 characters, so 44 bytes are sent.
    const QByteArray windowClass = name.toLatin1() + '\0' + name.toLatin1() + '\0';
    xcb_change_property(own, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(windowClass.size()), windowClass.constData());
    // Mapped after the class is set, so whoever looks at the new window finds its name already
    // there.
    xcb_map_window(own, window);
    xcb_flush(own);
    platform::XdgFileLocations locations;
    platform::QtDispatch dispatch;
    platform::LinuxWorkspace workspace(locations, *control, dispatch);
    std::vector<platform::RunningApplicationPtr> terminated;
    QObject::connect(
        &workspace, &platform::Workspace::didTerminateApplication,
        [&](const platform::RunningApplicationPtr& app) { terminated.push_back(app); });
    // Both the identifier and this process's pid have to match; the desktop entry alone would not
    // show that the window's owner was found.
    auto survivor = [&](const std::vector<platform::RunningApplicationPtr>& list) {
        return std::any_of(list.begin(), list.end(), [&](const auto& app) {
            return app->bundleIdentifier() == identifier && app->processIdentifier() == ::getpid();
        });
    };
    // Mapped again while it is not listed: a window manager just started may not have taken it.
    ASSERT_TRUE(test::waitUntil([&] {
        if (windowNamed(*control, name)) {
            return true;
        }
        xcb_unmap_window(own, window);
        xcb_map_window(own, window);
        xcb_flush(own);
        return false;
    }));
    ASSERT_TRUE(test::waitUntil([&] { return survivor(workspace.runningApplications()); }));
    // The loss is later expected to remove the application from this list, so it has to be there
    // first.
    ASSERT_TRUE(test::waitUntil([&] { return survivor(workspace.knownRunningApplications()); }));
    // Setting up has produced changes and scans of its own; from here on only what follows the
    // loss is to count.
    changes = 0;
    const int scansBefore = workspace.scanCount();

    display.stop();
    // Started before the event loop runs again, so the reconnect delay measured below is not cut
    // short by the second spent in it.
    QElapsedTimer sinceLoss;
    sinceLoss.start();
    // A second of event loop with the dead connection's socket in it.
    const double before = cpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    // A socket whose peer is gone stays readable, so a notifier left on it would fire in every
    // pass and use nearly the whole second. 0.3 s leaves room for ordinary work.
    EXPECT_LT(cpuSeconds() - before, 0.3);
    // Told once; the watching workspace read the empty list once and let the window's owner go.
    EXPECT_EQ(changes, 1);
    // Scans asked for before the loss (window changes, the 3 s look) may still land under load;
    // a spinning watcher would scan hundreds of times.
    EXPECT_LE(workspace.scanCount() - scansBefore, 10);
    EXPECT_TRUE(survivor(terminated));
    EXPECT_FALSE(survivor(workspace.knownRunningApplications()));
    // Has to be called for a failed connection too, to release its memory.
    xcb_disconnect(own);
    environment.reset();

    EXPECT_FALSE(control->available());
    EXPECT_TRUE(control->windows().empty());
    EXPECT_EQ(control->activeWindow(), std::nullopt);
    // Each request has to fail by its return value. The window id 1 is arbitrary, as there is no
    // server to look it up.
    for (auto request : {&WindowControl::minimize, &WindowControl::unminimize,
                         &WindowControl::raise, &WindowControl::activate, &WindowControl::close}) {
        EXPECT_FALSE(((*control).*request)(1));
    }
    // One warning for the loss; the refused calls above add none.
    EXPECT_EQ(log.messages().size(), 1u);

    ASSERT_TRUE(display.restart());
    EXPECT_TRUE(test::waitUntil([&] { return control->available(); }));
    // A lower bound: the control must not have come back before its interval was over, however
    // soon the server was up.
    EXPECT_GE(sinceLoss.elapsed(),
              std::chrono::milliseconds(XcbWindowControl::reconnectInterval).count());
    // The count stood at 1 after the loss, so a second signal announces the return.
    EXPECT_TRUE(test::waitUntil([&] { return changes > 1; }));
    const QString back = uniqueName("back");
    start(QStringLiteral("xclock"), {QStringLiteral("-name"), back}, display.environment());
    // The earlier window went with the old server, so a new one shows that the control really
    // reads the restarted server.
    EXPECT_TRUE(waitForWindow(*control, back));
    // Still the single warning from the loss: neither the waiting nor the reconnecting adds one.
    EXPECT_EQ(log.messages().size(), 1u);
}

}  // namespace
}  // namespace pellora
