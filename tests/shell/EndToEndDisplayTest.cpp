#include "support/InstalledApplications.h"
#include "support/TestContext.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

namespace pellora {
namespace {

const QString kExecutable = QStringLiteral(PELLORA_BUNDLE_DIR "/Contents/MacOS/Pellora");
const QString kBusName = QStringLiteral("com.ostrel.pellora");
constexpr int kDockThickness = 48;

// Every test process sees the others' windows too, so the identifiers are its own.
QString appIdentifier(const QString& name) {
    return QStringLiteral("org.pellora.test.EndToEnd%1%2")
        .arg(name)
        .arg(QCoreApplication::applicationPid());
}

// Runs a program to its end while the event loop keeps turning; its standard output, or nothing
// when it did not end well.
std::optional<QString> run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!test::waitUntil([&] { return process.state() == QProcess::NotRunning; })) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The mapped windows xdotool finds for `arguments`.
QStringList visibleWindows(const QStringList& arguments) {
    const std::optional<QString> found =
        run(QStringLiteral("xdotool"),
            QStringList{QStringLiteral("search"), QStringLiteral("--onlyvisible")} + arguments);
    return found ? found->split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
}

// A window's frame-less rectangle on the root window, as xwininfo reports it.
std::optional<QRect> geometry(const QStringList& window) {
    const std::optional<QString> info = run(QStringLiteral("xwininfo"), window);
    if (!info) {
        return std::nullopt;
    }
    const auto value = [&](const char* label) {
        const QRegularExpression pattern(QStringLiteral("%1:\\s+(-?\\d+)").arg(label));
        return pattern.match(*info).captured(1).toInt();
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                 value("Height"));
}

// A home with three window-app applications in groups of one, two and three, a dock along the
// bottom edge, and the built program started in it.
class EndToEndDisplayTest : public test::ContextTest {
protected:
    void SetUp() override {
        const QString applications = home.dataHome() + QStringLiteral("/applications");
        for (const QString& name :
             {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
            test::writeDesktopEntry(
                applications, appIdentifier(name) + QStringLiteral(".desktop"),
                {QStringLiteral("Type=Application"), QStringLiteral("Name=App ") + name,
                 QStringLiteral("Exec=%1 --title %2")
                     .arg(test::testProgram(QStringLiteral("window-app")), appIdentifier(name))});
        }
        writeGroups();

        dock.start(test::testProgram(QStringLiteral("dock-window")),
                   {QStringLiteral("bottom"), QString::number(kDockThickness)});
        ASSERT_TRUE(test::waitUntil([&] { return dock.canReadLine(); }));
        ASSERT_EQ(dock.readLine().trimmed().toStdString(), "ready");

        ASSERT_TRUE(QFile::exists(kExecutable)) << kExecutable.toStdString();
        program.setProgram(kExecutable);
        program.setWorkingDirectory(QDir::homePath());
        program.start();
        ASSERT_TRUE(program.waitForStarted(5000));
    }

    void TearDown() override {
        for (const QString& name :
             {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
            for (const QString& window : visibleWindows(
                     {QStringLiteral("--name"), QStringLiteral("^%1$").arg(appIdentifier(name))})) {
                run(QStringLiteral("xdotool"), {QStringLiteral("windowkill"), window});
            }
        }
        if (program.state() == QProcess::Running) {
            ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
            EXPECT_TRUE(program.waitForFinished(10000));
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.exitCode(), 0);
        }
        EXPECT_EQ(program.readAllStandardError().toStdString(), "");
        dock.closeWriteChannel();
        if (!dock.waitForFinished(5000)) {
            dock.kill();
            dock.waitForFinished();
        }
    }

    void writeGroups() {
        const QString folder = home.dataHome() + QStringLiteral("/Pellora");
        QDir().mkpath(folder);
        const auto app = [](const QString& name) {
            return QStringLiteral(R"({"name":"App %1","bundleID":"%2"})")
                .arg(name, appIdentifier(name));
        };
        const QString groups =
            QStringLiteral(
                R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC96401","name":"Alpha","emoji":"🅰️","apps":[%1]},)"
                R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC96402","name":"Beta","emoji":"🅱️","apps":[%2]},)"
                R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC96403","name":"Gamma","emoji":"🌀","apps":[%3]}])")
                .arg(app(QStringLiteral("A")),
                     app(QStringLiteral("A")) + QLatin1Char(',') + app(QStringLiteral("B")),
                     app(QStringLiteral("A")) + QLatin1Char(',') + app(QStringLiteral("B")) +
                         QLatin1Char(',') + app(QStringLiteral("C")));
        QFile file(folder + QStringLiteral("/groups.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(groups.toUtf8());
    }

    // The program's mapped windows: the panel, once it shows.
    QStringList panelWindows() {
        return visibleWindows({QStringLiteral("--pid"), QString::number(program.processId())});
    }

    void screenshot(const QString& name) {
        QDir().mkpath(QStringLiteral(PELLORA_SCREENSHOTS_DIR));
        EXPECT_TRUE(run(test::testProgram(QStringLiteral("screen-grab")),
                        {QStringLiteral(PELLORA_SCREENSHOTS_DIR "/") + name}))
            << name.toStdString();
    }

    QProcess dock;
    QProcess program;
};

TEST_F(EndToEndDisplayTest, StartsWithThePanelBesideTheDockOwningItsNameAndEntry) {
    ASSERT_TRUE(test::waitUntil([&] { return panelWindows().size() == 1; }))
        << panelWindows().join(QLatin1Char(' ')).toStdString();
    const std::optional<QRect> panel = geometry({QStringLiteral("-id"), panelWindows().value(0)});
    const std::optional<QRect> root = geometry({QStringLiteral("-root")});
    ASSERT_TRUE(panel && root);
    EXPECT_FALSE(panel->isEmpty());
    EXPECT_TRUE(root->contains(*panel));
    // Above the dock's reservation, not under it.
    EXPECT_LE(panel->bottom(), root->bottom() - kDockThickness);

    EXPECT_TRUE(test::waitUntil([&] {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(kBusName).value();
    }));
    EXPECT_TRUE(test::waitUntil([&] {
        return QFile::exists(home.dataHome() +
                             QStringLiteral("/applications/com.ostrel.pellora.desktop"));
    }));
    screenshot(QStringLiteral("end-to-end-1-started.png"));
}

// The group hot key brings the panel up with that group; Escape puts it away.
TEST_F(EndToEndDisplayTest, GroupHotKeyShowsThePanelAndEscapeHidesIt) {
    ASSERT_TRUE(test::waitUntil([&] { return panelWindows().size() == 1; }));
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(test::waitUntil([&] { return panelWindows().isEmpty(); }));

    ASSERT_TRUE(
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+shift+2")}));
    ASSERT_TRUE(test::waitUntil([&] { return panelWindows().size() == 1; }));
    screenshot(QStringLiteral("end-to-end-2-second-group.png"));

    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(test::waitUntil([&] { return panelWindows().isEmpty(); }));
    screenshot(QStringLiteral("end-to-end-2-hidden.png"));
}

// The actions service lists the home's groups, and the command line opens and quits one.
TEST_F(EndToEndDisplayTest, CommandLineLaunchesAndQuitsAGroupThroughTheService) {
    ASSERT_TRUE(test::waitUntil([&] {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(kBusName).value();
    }));
    const std::optional<QString> listed =
        run(QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
             QStringLiteral("--dest=") + kBusName, QStringLiteral("/com/ostrel/pellora/Groups"),
             QStringLiteral("com.ostrel.pellora.Groups1.ListGroups")});
    ASSERT_TRUE(listed);
    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
        EXPECT_TRUE(listed->contains(QStringLiteral("\"%1\"").arg(QLatin1String(name))))
            << name << " in " << listed->toStdString();
    }

    // Both of the group's applications, one window each.
    const auto groupWindows = [] {
        return visibleWindows(
                   {QStringLiteral("--name"), QStringLiteral("^(%1|%2)$")
                                                  .arg(appIdentifier(QStringLiteral("A")),
                                                       appIdentifier(QStringLiteral("B")))})
            .size();
    };
    const std::optional<QString> launched =
        run(kExecutable, {QStringLiteral("--launch-group"), QStringLiteral("Beta")});
    ASSERT_TRUE(launched);
    EXPECT_TRUE(launched->contains(QStringLiteral("Launching Beta."))) << launched->toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return groupWindows() == 2; }));
    screenshot(QStringLiteral("end-to-end-3-launched.png"));

    const std::optional<QString> quit =
        run(kExecutable, {QStringLiteral("--quit-group"), QStringLiteral("Beta")});
    ASSERT_TRUE(quit);
    EXPECT_TRUE(test::waitUntil([&] { return groupWindows() == 0; }));
    screenshot(QStringLiteral("end-to-end-3-quit.png"));
}

}  // namespace
}  // namespace pellora
