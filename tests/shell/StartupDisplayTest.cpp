#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kExecutable = QStringLiteral(PELLORA_BUNDLE_DIR "/Contents/MacOS/Pellora");

// The bundled program starts on a real display, keeps running quietly, and ends cleanly when
// the session asks it to.
TEST(Startup, RunsQuietlyAndEndsCleanlyOnSigterm) {
    ASSERT_TRUE(QFile::exists(kExecutable)) << kExecutable.toStdString();
    QProcess program;
    program.setProgram(kExecutable);
    program.setWorkingDirectory(QDir::homePath());
    program.start();
    ASSERT_TRUE(program.waitForStarted(5000));

    EXPECT_FALSE(program.waitForFinished(2000)) << "ended early: " << program.exitCode();
    ASSERT_EQ(program.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(program.readAllStandardError().toStdString(), "");
}

}  // namespace
