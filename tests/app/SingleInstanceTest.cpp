/*
 * Runs the built program as real processes and watches it from outside, through the session bus,
 * its standard error, its exit codes and the files it writes. Each test starts a long-running
 * instance, waits until its bus name and desktop entry exist, and then starts short-lived
 * processes that must reach it and end. That wait matters: a process started earlier could find
 * the name free and take it itself. Conditions in other processes are polled with waitUntil(),
 * since nothing else synchronises them with the test.
 */
#include "store/UuidText.h"
#include "support/TemporaryHome.h"
#include "support/Waiting.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace pellora {
namespace {

const QString kExecutable = QStringLiteral(PELLORA_BUNDLE_DIR "/Contents/MacOS/Pellora");

// Lists files at any depth, hidden ones included, so that dot files cannot go unnoticed. The
// iterator promises no order, hence the sort. An empty or missing root gives an empty list.
QStringList filesUnder(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
    }
    files.sort();
    return files;
}

// A failed bus call counts as "not owned", so the function can be polled while the program is
// still starting.
bool nameOwned() {
    const QDBusReply<bool> owned = QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("com.ostrel.pellora"));
    return owned.isValid() && owned.value();
}

// The built program on the test's private bus: a second start hands over to the first and
// leaves nothing of its own behind; a desktop action reaches the first as ActivateAction.
TEST(SingleInstance, ASecondStartHandsOverAndEnds) {
    // Comes before the environment is copied, because the first program is expected to write its
    // entry under this home. It is also declared before the processes, so that when an ASSERT
    // leaves early, QProcess's destructor kills a running program before the home object goes.
    test::TemporaryHome home;
    QProcess first;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Turns on the debug messages that the waits below look for in the first program's standard
    // error.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("com.ostrel.pellora.instance.debug=true"));
    first.setProcessEnvironment(environment);
    first.start(kExecutable, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(test::waitUntil(nameOwned, 20000));
    QByteArray firstErrors;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // Each read consumes what has arrived, so the pieces are collected in one buffer; a
            // message caught by an earlier poll would otherwise be lost to later ones.
            firstErrors += first.readAllStandardError();
            return QFile::exists(home.dataHome() +
                                 QStringLiteral("/applications/com.ostrel.pellora.desktop"));
        },
        20000));
    // The second start gets a home of its own, so whatever it wrote would show there.
    QTemporaryDir secondHome;
    ASSERT_TRUE(secondHome.isValid());
    QProcess second;
    QProcess action;
    // A fresh copy without the logging rule set for the first program, as the second's standard
    // error is expected to be empty.
    QProcessEnvironment secondEnvironment = QProcessEnvironment::systemEnvironment();
    for (const char* variable :
         {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        // The directories are named but not created, so the temporary directory starts out empty.
        secondEnvironment.insert(QString::fromLatin1(variable),
                                 secondHome.filePath(QString::fromLatin1(variable)));
    }
    secondEnvironment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("second_TIME42"));
    second.setProcessEnvironment(secondEnvironment);
    second.start(kExecutable, {});
    // The desktop action comes from the same fresh home.
    action.setProcessEnvironment(secondEnvironment);
    // A second start that became an instance of its own would keep running and time out here.
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardError().toStdString(), "");
    // The second may end before the first's message has been read, so the text is polled for
    // rather than checked once.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            firstErrors += first.readAllStandardError();
            return firstErrors.contains("activated by");
        },
        10000))
        << firstErrors.toStdString();

    // A desktop action of the entry, for a group that does not exist: delivered, and refused
    // by the first without a word.
    action.start(kExecutable, {QStringLiteral("--dock-action"), QStringLiteral("open-all"),
                               QStringLiteral("--group"), uuidString(QUuid::createUuid())});
    ASSERT_TRUE(action.waitForFinished(20000));
    EXPECT_EQ(action.exitCode(), 0) << action.readAllStandardError().toStdString();
    EXPECT_TRUE(test::waitUntil(
        [&] {
            firstErrors += first.readAllStandardError();
            return firstErrors.contains("action open-all asked by");
        },
        10000))
        << firstErrors.toStdString();

    // Checked after both short-lived processes have ended, because they share this home.
    EXPECT_EQ(filesUnder(secondHome.path()), QStringList());
    // On Unix this sends SIGTERM; the exit code of 0 requires the program to handle it and shut
    // down normally.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
}

// A copy of the bundle with an agent's identifier: it owns its own name, offers no group
// actions, writes its entry with its group's actions, and its Quit action ends it.
TEST(SingleInstance, AnAgentOwnsItsNameAndQuitsThroughItsEntry) {
    test::TemporaryHome home;
    const QString bundle = home.path(QStringLiteral("Group.app"));
    // The test edits files inside the bundle, so it works on a copy. The target must not exist
    // yet, or cp would place the bundle inside it.
    ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/cp"),
                                {QStringLiteral("-R"), QStringLiteral(PELLORA_BUNDLE_DIR), bundle}),
              0);
    const QString id = QStringLiteral("0B6A2C8E-1111-4A2B-9C3D-000000000001");
    const QString plist = bundle + QStringLiteral("/Contents/Info.plist");
    QFile info(plist);
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    QByteArray text = info.readAll();
    info.close();
    // The identifier decides which bus name and entry the program uses. replace() does nothing
    // when the text is not found; the copy would then start under the main name and the wait for
    // the agent's name would fail.
    text.replace("<string>com.ostrel.pellora</string>",
                 QStringLiteral("<string>com.pellora.agent.%1</string>").arg(id).toUtf8());
    ASSERT_TRUE(info.open(QIODevice::WriteOnly | QIODevice::Truncate));
    info.write(text);
    info.close();
    QFile config(bundle + QStringLiteral("/Contents/Resources/group-config.json"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("{\"group\":{\"id\":\"%1\",\"name\":\"R&D\",\"emoji\":\"x\","
                                "\"apps\":[{\"name\":\"Term\",\"bundleID\":\"xterm\"}]}}")
                     .arg(id)
                     .toUtf8());
    // Closing flushes the configuration before the agent starts and reads it.
    config.close();

    const QString executable = bundle + QStringLiteral("/Contents/MacOS/Pellora");
    QProcess agent;
    agent.start(executable, {});
    ASSERT_TRUE(agent.waitForStarted(5000));
    // An element of a bus name may not begin with a digit, hence the leading underscore; the
    // hyphens of the id become underscores too. The entry's file name keeps the id as it is.
    const QString name = QStringLiteral("com.pellora.agent._0B6A2C8E_1111_4A2B_9C3D_000000000001");
    const auto owned = [](const QString& busName) {
        const QDBusReply<bool> reply =
            QDBusConnection::sessionBus().interface()->isServiceRegistered(busName);
        return reply.isValid() && reply.value();
    };
    const QString entry =
        home.dataHome() + QStringLiteral("/applications/com.pellora.agent.%1.desktop").arg(id);
    // Both conditions are needed: the entry is read next, and the quit action is sent to the owner
    // of the name.
    ASSERT_TRUE(test::waitUntil([&] { return owned(name) && QFile::exists(entry); }, 20000));
    EXPECT_FALSE(owned(QStringLiteral("com.ostrel.pellora")));
    QFile written(entry);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("Actions=app-1;open-all;hide-all;quit-all;quit;\n"));

    QProcess quit;
    // Started from the same copied bundle, so it has the agent's identifier and needs no "--group"
    // to find its target.
    quit.start(executable, {QStringLiteral("--dock-action"), QStringLiteral("quit")});
    ASSERT_TRUE(quit.waitForFinished(20000));
    EXPECT_EQ(quit.exitCode(), 0) << quit.readAllStandardError().toStdString();
    // No terminate() here: the agent must end because of the action alone.
    ASSERT_TRUE(agent.waitForFinished(10000));
    EXPECT_EQ(agent.exitCode(), 0);
}

}  // namespace
}  // namespace pellora
