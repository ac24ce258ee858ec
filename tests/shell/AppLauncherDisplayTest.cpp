/*
 * Opens, hides and quits two real processes through AppLauncher and watches them from outside. The
 * fixture writes a desktop entry for each, and the started programs append events to a file named
 * after their process id. group() takes a fresh look at what is running, bothAre() turns that into
 * a condition to poll, and the event files tell what happened inside the processes, even after
 * they have exited.
 */
#include "shell/AppLauncher.h"

#include "platform/WindowControl.h"
#include "platform/Workspace.h"
#include "support/InstalledApplications.h"
#include "support/QtPrinting.h"
#include "support/ScopedEnvironment.h"
#include "support/TestContext.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <set>

namespace pellora {
namespace {

using platform::RunningApplicationPtr;

// Every test process sees the others' applications too, so the identifiers are its own.
const QString kFirst =
    QStringLiteral("org.pellora.test.GroupFirst%1").arg(QCoreApplication::applicationPid());
// applicationPid() is static and needs no application object, so both identifiers can be set up
// before main() runs.
const QString kSecond =
    QStringLiteral("org.pellora.test.GroupSecond%1").arg(QCoreApplication::applicationPid());

// A group of two real applications under a real window manager, driven through the services
// the program itself uses.
class AppLauncherDisplayTest : public test::ContextTest {
protected:
    AppLauncherDisplayTest() {
        // Points the system data directories into the test's own home, so the entries written
        // below are not mixed with those of the machine.
        environment.set("XDG_DATA_DIRS", home.root() + QStringLiteral("/system"));
        records = home.root() + QStringLiteral("/records");
        QDir().mkpath(records);
        // Set before anything is launched, as a process inherits the environment it is started
        // with.
        environment.set("PELLORA_RECORD_DIR", records);
        for (const QString& identifier : {kFirst, kSecond}) {
            test::writeDesktopEntry(
                home.dataHome() + QStringLiteral("/applications"),
                identifier + QStringLiteral(".desktop"),
                {QStringLiteral("Type=Application"), QStringLiteral("Name=") + identifier,
                 QStringLiteral("Exec=%1 --title %2 --bus-name %2")
                     .arg(test::testProgram(QStringLiteral("window-app")), identifier)});
        }
    }

    // Ends whatever a failed test left running; for a process that has already exited the signal
    // normally finds no target.
    ~AppLauncherDisplayTest() override {
        for (pid_t pid : seen) {
            ::kill(pid, SIGKILL);
        }
    }

    // Also remembers each process id for the destructor, so the tests look at the applications
    // through this function and not directly.
    std::vector<RunningApplicationPtr> group() {
        std::vector<RunningApplicationPtr> apps = AppLauncher::runningApps({kFirst, kSecond});
        for (const RunningApplicationPtr& app : apps) {
            seen.insert(app->processIdentifier());
        }
        return apps;
    }

    // A file that does not exist yet gives an empty list, so a poll simply tries again.
    QStringList events(pid_t pid) const {
        QFile file(records + QStringLiteral("/%1.events").arg(pid));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Both applications run, one instance each, and every one satisfies `condition`.
    template <class Condition>
    bool bothAre(Condition condition) {
        const std::vector<RunningApplicationPtr> apps = group();
        std::set<QString> identifiers;
        for (const RunningApplicationPtr& app : apps) {
            if (!condition(*app)) {
                return false;
            }
            identifiers.insert(app->bundleIdentifier().value_or(QString()));
        }
        // Two instances of one application give 2 processes but 1 identifier and fail. An empty
        // group passes the loop untested, and is caught here by its size.
        return apps.size() == 2 && identifiers.size() == 2;
    }

    test::ScopedEnvironment environment;
    QString records;
    std::set<pid_t> seen;
};

TEST_F(AppLauncherDisplayTest, OpensHidesAndQuitsAGroupOfRealApplications) {
    ASSERT_TRUE(platform::WindowControl::shared().available())
        << "no EWMH window manager on the test display";
    const QList<AppItem> items = {{QStringLiteral("First"), kFirst},
                                  {QStringLiteral("Second"), kSecond}};
    // The group as hide and quit get it may name an application twice.
    const QList<AppItem> repeated = items + QList<AppItem>{items.front()};

    AppLauncher::openAll(items);
    ASSERT_TRUE(test::waitUntil([&] {
        return bothAre([&](platform::RunningApplication& app) {
            // Being listed as running is too early; "painted" means that the window has been
            // drawn, so there is something to hide.
            return !app.isHidden() &&
                   events(app.processIdentifier()).contains(QStringLiteral("painted"));
        });
    }));

    AppLauncher::hideAll(repeated);
    ASSERT_TRUE(test::waitUntil(
        [&] { return bothAre([](platform::RunningApplication& app) { return app.isHidden(); }); }));
    // The re-checks run out without showing anything again.
    test::waitUntil([] { return false; }, 600);
    EXPECT_TRUE(bothAre([](platform::RunningApplication& app) { return app.isHidden(); }));

    // Taken before quitting, because the group is empty afterwards and the process ids are still
    // needed to find the event files.
    const std::vector<RunningApplicationPtr> apps = group();
    AppLauncher::quitAll(repeated);
    ASSERT_TRUE(test::waitUntil([&] { return group().empty(); }));
    for (const RunningApplicationPtr& app : apps) {
        // A killed process could not have written "closed", so this tells a regular quit from a
        // forced one.
        EXPECT_TRUE(events(app->processIdentifier()).contains(QStringLiteral("closed")))
            << app->bundleIdentifier().value_or(QString()).toStdString();
    }
}

}  // namespace
}  // namespace pellora
