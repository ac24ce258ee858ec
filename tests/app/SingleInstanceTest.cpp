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

bool nameOwned() {
    const QDBusReply<bool> owned = QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("com.ostrel.pellora"));
    return owned.isValid() && owned.value();
}

// The built program on the test's private bus: a second start hands over to the first and
// leaves nothing of its own behind; a desktop action reaches the first as ActivateAction.
TEST(SingleInstance, ASecondStartHandsOverAndEnds) {
    test::TemporaryHome home;
    QProcess first;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("com.ostrel.pellora.instance.debug=true"));
    first.setProcessEnvironment(environment);
    first.start(kExecutable, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(test::waitUntil(nameOwned, 20000));
    QByteArray firstErrors;
    ASSERT_TRUE(test::waitUntil(
        [&] {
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
    QProcessEnvironment secondEnvironment = QProcessEnvironment::systemEnvironment();
    for (const char* variable :
         {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        secondEnvironment.insert(QString::fromLatin1(variable),
                                 secondHome.filePath(QString::fromLatin1(variable)));
    }
    secondEnvironment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("second_TIME42"));
    second.setProcessEnvironment(secondEnvironment);
    second.start(kExecutable, {});
    // The desktop action comes from the same fresh home.
    action.setProcessEnvironment(secondEnvironment);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardError().toStdString(), "");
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

    EXPECT_EQ(filesUnder(secondHome.path()), QStringList());
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
}

}  // namespace
}  // namespace pellora
