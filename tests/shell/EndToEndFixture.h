#pragma once

#include "support/DesktopProbes.h"
#include "support/InstalledApplications.h"
#include "support/TestContext.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace pellora::test {

inline const QString kPelloraExecutable =
    QStringLiteral(PELLORA_BUNDLE_DIR "/Contents/MacOS/Pellora");
inline const QString kPelloraBusName = QStringLiteral("com.ostrel.pellora");
inline constexpr int kDockThickness = 48;

// Every test process sees the others' windows too, so the identifiers are its own.
inline QString endToEndAppIdentifier(const QString& name) {
    return QStringLiteral("org.pellora.test.EndToEnd%1%2")
        .arg(name)
        .arg(QCoreApplication::applicationPid());
}

inline bool busNameOwned(const QString& name) {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
}

// A home with three window-app applications A, B and C in groups Alpha (A), Beta (A, B) and
// Gamma (A, B, C), a dock along the bottom edge, and the built program started in it (unless a
// case starts it itself, after setting up more of the desktop).
class EndToEndFixture : public ContextTest {
protected:
    static inline const QStringList kAppNames{QStringLiteral("A"), QStringLiteral("B"),
                                              QStringLiteral("C")};

    void SetUp() override {
        const QString applications = home.dataHome() + QStringLiteral("/applications");
        for (const QString& name : kAppNames) {
            writeDesktopEntry(
                applications, endToEndAppIdentifier(name) + QStringLiteral(".desktop"),
                {QStringLiteral("Type=Application"), QStringLiteral("Name=App ") + name,
                 QStringLiteral("Exec=%1 --title %2")
                     .arg(testProgram(QStringLiteral("window-app")), endToEndAppIdentifier(name))});
        }
        writeGroups(groupsText());

        dock.start(testProgram(QStringLiteral("dock-window")),
                   {QStringLiteral("bottom"), QString::number(kDockThickness)});
        ASSERT_TRUE(waitUntil([&] { return dock.canReadLine(); }));
        ASSERT_EQ(dock.readLine().trimmed().toStdString(), "ready");

        ASSERT_TRUE(QFile::exists(kPelloraExecutable)) << kPelloraExecutable.toStdString();
        if (startsInSetUp()) {
            startProgram();
        }
    }

    void TearDown() override {
        for (const QString& name : kAppNames) {
            for (const QString& window :
                 visibleWindows({QStringLiteral("--name"),
                                 QStringLiteral("^%1$").arg(endToEndAppIdentifier(name))})) {
                runToEnd(QStringLiteral("xdotool"), {QStringLiteral("windowkill"), window});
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

    // Whether SetUp starts the program; a case that needs more on the desktop first says no and
    // calls startProgram() itself.
    virtual bool startsInSetUp() const { return true; }

    void startProgram() {
        program.setProgram(kPelloraExecutable);
        program.setWorkingDirectory(QDir::homePath());
        program.start();
        ASSERT_TRUE(program.waitForStarted(5000));
    }

    static QString appJson(const QString& name) {
        return QStringLiteral(R"({"name":"App %1","bundleID":"%2"})")
            .arg(name, endToEndAppIdentifier(name));
    }

    // The groups file the home starts with.
    virtual QString groupsText() const {
        return QStringLiteral(
                   R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC96401","name":"Alpha","emoji":"🅰️","apps":[%1]},)"
                   R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC96402","name":"Beta","emoji":"🅱️","apps":[%2]},)"
                   R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC96403","name":"Gamma","emoji":"🌀","apps":[%3]}])")
            .arg(appJson(QStringLiteral("A")),
                 appJson(QStringLiteral("A")) + QLatin1Char(',') + appJson(QStringLiteral("B")),
                 appJson(QStringLiteral("A")) + QLatin1Char(',') + appJson(QStringLiteral("B")) +
                     QLatin1Char(',') + appJson(QStringLiteral("C")));
    }

    QString groupsPath() const { return home.dataHome() + QStringLiteral("/Pellora/groups.json"); }

    void writeGroups(const QString& text) {
        QDir().mkpath(home.dataHome() + QStringLiteral("/Pellora"));
        QFile file(groupsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    // The program's mapped windows: the panel, once it shows.
    QStringList panelWindows() const {
        return visibleWindows({QStringLiteral("--pid"), QString::number(program.processId())});
    }

    static void screenshot(const QString& name) {
        EXPECT_TRUE(grabScreen(name)) << name.toStdString();
    }

    QProcess dock;
    QProcess program;
};

}  // namespace pellora::test
