#include "platform/linux/LinuxWorkspace.h"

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
#include <QScreen>

#include <gtest/gtest.h>

#include <csignal>

namespace pellora {
namespace {

using platform::LinuxWorkspace;
using platform::RunningApplication;
using platform::RunningApplicationPtr;

// Every test process sees the others' applications too (the same user runs them all), so each
// one's identifiers are its own.
const QString kIdentifier =
    QStringLiteral("org.pellora.test.WindowApp%1").arg(QCoreApplication::applicationPid());
const QString kBundleIdentifier =
    QStringLiteral("org.pellora.test.Bundle%1").arg(QCoreApplication::applicationPid());

// A real application under a real window manager: launched, seen, hidden, shown, activated,
// reopened and quit through the workspace.
class WorkspaceDisplayTest : public test::ContextTest {
protected:
    WorkspaceDisplayTest() {
        environment.set("XDG_DATA_DIRS", home.root() + QStringLiteral("/system"));
        records = home.root() + QStringLiteral("/records");
        QDir().mkpath(records);
        environment.set("PELLORA_RECORD_DIR", records);
        entry = installDesktopEntry();
        windows = std::make_unique<platform::XcbWindowControl>();
        workspace = std::make_unique<LinuxWorkspace>(locations, *windows, dispatch);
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

    ~WorkspaceDisplayTest() override {
        for (const RunningApplicationPtr& app : launched) {
            ::kill(app->processIdentifier(), SIGKILL);
        }
    }

    static bool isOurs(const RunningApplicationPtr& app) {
        return app->bundleIdentifier() == kIdentifier ||
               app->bundleIdentifier() == kBundleIdentifier;
    }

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
        for (const RunningApplicationPtr& app : workspace->runningApplications()) {
            if (app->processIdentifier() == pid) {
                return app;
            }
        }
        return nullptr;
    }

    QStringList events(pid_t pid) const {
        QFile file(records + QStringLiteral("/%1.events").arg(pid));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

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
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        EXPECT_TRUE(shot.save(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/") + name));
    }

    // Launched through the workspace; returns the instance its launch notice named.
    RunningApplicationPtr launch(const QUrl& url) {
        const std::size_t before = launched.size();
        EXPECT_TRUE(workspace->openApplication(url, true));
        if (!test::waitUntil([&] { return launched.size() > before; })) {
            return nullptr;
        }
        return launched.back();
    }

    test::ScopedEnvironment environment;
    QString records;
    QString entry;  // the desktop entry of kIdentifier
    platform::XdgFileLocations locations;
    platform::QtDispatch dispatch;
    std::unique_ptr<platform::XcbWindowControl> windows;
    std::unique_ptr<LinuxWorkspace> workspace;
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
    RunningApplicationPtr app = running(pid);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier(), kIdentifier);
    EXPECT_TRUE(test::waitUntil([&] { return app->isActive(); }));
    EXPECT_FALSE(app->isHidden());
    EXPECT_TRUE(test::waitUntil([&] { return events(pid).contains(QStringLiteral("painted")); }));
    screenshot(QStringLiteral("workspace-launched.png"));

    EXPECT_TRUE(app->hide());
    EXPECT_TRUE(test::waitUntil([&] { return app->isHidden(); }));
    EXPECT_TRUE(windowsOf(pid).front().minimized);
    EXPECT_TRUE(test::waitUntil([&] { return !app->isActive(); }));

    EXPECT_TRUE(app->unhide());
    EXPECT_TRUE(test::waitUntil([&] { return !app->isHidden(); }));

    EXPECT_TRUE(app->activate(RunningApplication::Activation::AllWindows));
    EXPECT_TRUE(test::waitUntil([&] { return app->isActive(); }));

    app->reopen();
    EXPECT_TRUE(test::waitUntil([&] { return events(pid).contains(QStringLiteral("activated")); }));

    EXPECT_TRUE(app->terminate());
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

    EXPECT_TRUE(app->forceTerminate());
    ASSERT_TRUE(test::waitUntil([&] { return !terminated.empty(); }));
    EXPECT_EQ(terminated.back()->processIdentifier(), pid);
    EXPECT_FALSE(events(pid).contains(QStringLiteral("closed")));
    EXPECT_TRUE(test::waitUntil([&] { return windowsOf(pid).empty(); }));
}

TEST_F(WorkspaceDisplayTest, FindsAndLaunchesABundleInTheApplicationsFolder) {
    ASSERT_TRUE(windows->available());
    const QString identifier = kBundleIdentifier;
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
    for (const RunningApplicationPtr& other : fresh.runningApplications()) {
        found =
            found || (other->processIdentifier() == pid && other->bundleIdentifier() == identifier);
    }
    EXPECT_TRUE(found);

    EXPECT_TRUE(app->terminate());
    ASSERT_TRUE(test::waitUntil([&] { return !terminated.empty(); }));
    EXPECT_EQ(terminated.back()->bundleIdentifier(), identifier);
}

}  // namespace
}  // namespace pellora
