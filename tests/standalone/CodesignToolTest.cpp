/*
 * Tests signing from two sides. The first fixture runs the bundled codesign program as a separate
 * process on a hand-made bundle and checks its exit status, its messages and the manifest it
 * writes. The second replaces that program inside a small bundle with a recorder or a common
 * system command, then calls the manager's sign and runCodesign to see what they pass on and how
 * they read the answer. Exit status 0 means success, 1 a failed operation and 2 wrong arguments.
 */
#include "standalone/StandaloneFixture.h"

#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellora {
namespace {

// Outcome of one run. The output holds both channels, without white space at its ends.
struct ToolRun {
    int status;
    QString output;
};

// Error messages and normal output are merged, so a test need not know which channel the tool
// writes to. The time limit is one minute, and running past it is recorded as a test failure.
ToolRun runTool(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(PELLORA_BUNDLE_DIR "/Contents/MacOS/codesign"), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), QString::fromUtf8(process.readAll()).trimmed()};
}

class CodesignToolTest : public test::ContextTest {
protected:
    // Lays out one example of each thing to be sealed: a plain file, an executable, a name with a
    // space and a line break, a relative link that stays inside the bundle and an absolute one
    // that leaves it.
    CodesignToolTest() {
        test::writeBytes(bundle + QStringLiteral("/Contents/Info.plist"), "<plist/>");
        test::writeBytes(bundle + QStringLiteral("/Contents/MacOS/Program"), "program");
        // Gives the owner the execute permission, which the manifest records and a later test
        // takes away.
        QFile::setPermissions(
            bundle + QStringLiteral("/Contents/MacOS/Program"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        test::writeBytes(bundle + QStringLiteral("/Contents/Resources/a b\nc.txt"), "text");
        test::writeBytes(outside, "outside");
        QFile::link(QStringLiteral("../MacOS/Program"),
                    bundle + QStringLiteral("/Contents/Resources/link"));
        QFile::link(outside, bundle + QStringLiteral("/Contents/Resources/out"));
    }

    // Passes --force, so it works on an unsigned bundle as well as on a signed one.
    ToolRun signBundle() {
        return runTool({QStringLiteral("--force"), QStringLiteral("--deep"),
                        QStringLiteral("--sign"), QStringLiteral("-"), bundle});
    }
    ToolRun verifyBundle() {
        return runTool({QStringLiteral("--verify"), QStringLiteral("--strict"), bundle});
    }
    QString path(const char* relative) const {
        return bundle + QLatin1Char('/') + QLatin1String(relative);
    }

    // Both paths are built from the base class's home folder. Member initializers run before the
    // constructor's body, so the body can already use them although they are declared last.
    const QString bundle = home.path(QStringLiteral("Signed.app"));
    const QString outside = home.path(QStringLiteral("outside.txt"));
};

TEST_F(CodesignToolTest, SignedBundleVerifiesAndTimesAreNotSealed) {
    ASSERT_EQ(signBundle().status, 0);
    const QByteArray manifest = test::readBytes(path("Contents/_CodeSignature/CodeResources"));
    const QList<QByteArray> lines = manifest.trimmed().split('\n');
    // The manifest has a fixed number of lines for this layout, and the whole text is shown when
    // the number is off.
    EXPECT_EQ(lines.size(), 9) << manifest.toStdString();
    EXPECT_TRUE(manifest.contains(" x Contents/MacOS/Program\n"));
    EXPECT_TRUE(manifest.contains("link ../MacOS/Program Contents/Resources/link\n"));
    // The manifest cannot list itself, since writing its own digest into it would change that
    // digest.
    EXPECT_FALSE(manifest.contains("CodeResources"));
    EXPECT_EQ(verifyBundle().status, 0);

    // Sets access and modification time to 1000 seconds after the epoch. The bundle still has to
    // verify, because copying or unpacking it may change times without changing what is in it.
    const timespec times[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(
        ::utimensat(AT_FDCWD, QFile::encodeName(path("Contents/Info.plist")).constData(), times, 0),
        0);
    // A link is sealed by its target, not by what it points at.
    test::writeBytes(outside, "changed");
    EXPECT_EQ(verifyBundle().status, 0);
    // Signing again over a signature replaces it.
    EXPECT_EQ(signBundle().status, 0);
    EXPECT_EQ(verifyBundle().status, 0);
}

TEST_F(CodesignToolTest, VerifyNamesTheFirstPathThatChanged) {
    // Signed once for all the cases. They all verify against this one manifest, so each has to put
    // the bundle back exactly as it was.
    ASSERT_EQ(signBundle().status, 0);
    const QString prefix = bundle + QStringLiteral(": a sealed resource is missing or invalid: ");
    // Each case makes one change, undoes it and gives the full message expected in between. The
    // message ends in modified, added or removed, and paths are relative to the bundle, with a
    // line break in a name printed as it is.
    const struct {
        const char* name;
        std::function<void()> change;
        std::function<void()> undo;
        QString line;
    } cases[] = {
        {"tampered", [&] { test::writeBytes(path("Contents/Info.plist"), "<plist></plist>"); },
         [&] { test::writeBytes(path("Contents/Info.plist"), "<plist/>"); },
         prefix + QStringLiteral("Contents/Info.plist: modified")},
        {"mode",
         [&] {
             // Takes away the execute permission and leaves the bytes alone, so only a seal that
             // covers the mode can notice.
             QFile::setPermissions(path("Contents/MacOS/Program"),
                                   QFileDevice::ReadOwner | QFileDevice::WriteOwner);
         },
         [&] {
             QFile::setPermissions(path("Contents/MacOS/Program"), QFileDevice::ReadOwner |
                                                                       QFileDevice::WriteOwner |
                                                                       QFileDevice::ExeOwner);
         },
         prefix + QStringLiteral("Contents/MacOS/Program: modified")},
        {"extra", [&] { test::writeBytes(path("Contents/MacOS/.extra"), "x"); },
         [&] { QFile::remove(path("Contents/MacOS/.extra")); },
         prefix + QStringLiteral("Contents/MacOS/.extra: added")},
        {"extra folder", [&] { QDir().mkpath(path("Contents/Plugins")); },
         [&] { QDir().rmdir(path("Contents/Plugins")); },
         prefix + QStringLiteral("Contents/Plugins: added")},
        {"extra in the signature folder",
         [&] { test::writeBytes(path("Contents/_CodeSignature/more"), "x"); },
         [&] { QFile::remove(path("Contents/_CodeSignature/more")); },
         prefix + QStringLiteral("Contents/_CodeSignature/more: added")},
        {"missing", [&] { QFile::rename(path("Contents/Resources/a b\nc.txt"), outside + "2"); },
         [&] { QFile::rename(outside + "2", path("Contents/Resources/a b\nc.txt")); },
         prefix + QStringLiteral("Contents/Resources/a b\nc.txt: removed")},
        {"link retargeted",
         [&] {
             QFile::remove(path("Contents/Resources/link"));
             // The new target exists too, so the link is not broken. It is the changed target text
             // that has to be found.
             QFile::link(QStringLiteral("../Info.plist"), path("Contents/Resources/link"));
         },
         [&] {
             QFile::remove(path("Contents/Resources/link"));
             QFile::link(QStringLiteral("../MacOS/Program"), path("Contents/Resources/link"));
         },
         prefix + QStringLiteral("Contents/Resources/link: modified")},
        {"link made a file",
         [&] {
             QFile::remove(path("Contents/Resources/link"));
             // Holds the same bytes as the file the link pointed to. Reading through the link
             // would find no difference, so the kind of entry must be sealed as well.
             test::writeBytes(path("Contents/Resources/link"), "program");
         },
         [&] {
             QFile::remove(path("Contents/Resources/link"));
             QFile::link(QStringLiteral("../MacOS/Program"), path("Contents/Resources/link"));
         },
         prefix + QStringLiteral("Contents/Resources/link: modified")},
    };
    for (const auto& c : cases) {
        c.change();
        const ToolRun run = verifyBundle();
        EXPECT_EQ(run.status, 1) << c.name;
        // Compares the entire output, so a second complaint after the first would fail the case.
        EXPECT_EQ(run.output, c.line) << c.name;
        c.undo();
        // Shows that the undo was complete and that a failed verification did not harm the
        // signature. Without this, a leftover change could decide the next case. The rewritten
        // files have new times, which are not sealed.
        EXPECT_EQ(verifyBundle().status, 0) << c.name;
    }
}

TEST_F(CodesignToolTest, UnsignedUnreadableAndUnknownAreFailures) {
    EXPECT_EQ(verifyBundle().output, bundle + QStringLiteral(": code object is not signed at all"));
    EXPECT_EQ(verifyBundle().status, 1);
    // The first signing needs no --force. The second finds a signature and must refuse, leaving it
    // to the caller to ask for a replacement.
    ASSERT_EQ(runTool({QStringLiteral("--sign"), QStringLiteral("-"), bundle}).status, 0);
    const ToolRun again = runTool({QStringLiteral("--sign"), QStringLiteral("-"), bundle});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.output, bundle + QStringLiteral(": is already signed"));
    // The arguments are well formed, so an identity other than the dash is a failed operation with
    // status 1 and not a usage error.
    EXPECT_EQ(runTool({QStringLiteral("--force"), QStringLiteral("--sign"), QStringLiteral("Dev"),
                       bundle})
                  .status,
              1);
    EXPECT_EQ(runTool({QStringLiteral("--verify"), home.path(QStringLiteral("none.app"))}).status,
              1);
    // A link given in place of the bundle is refused, although the folder behind it was signed
    // above.
    QFile::link(bundle, home.path(QStringLiteral("Linked.app")));
    EXPECT_EQ(runTool({QStringLiteral("--verify"), home.path(QStringLiteral("Linked.app"))}).status,
              1);
    // Root can read a file whatever its permissions say, so the refusal can only be provoked as
    // another user.
    if (::geteuid() != 0) {
        QFile::setPermissions(path("Contents/Info.plist"), {});
        const ToolRun unreadable = signBundle();
        EXPECT_EQ(unreadable.status, 1);
        // The message has to name the file, since the status alone would not tell which one
        // stopped the signing.
        EXPECT_TRUE(unreadable.output.contains(QStringLiteral("Contents/Info.plist")));
    }
    ::mkfifo(QFile::encodeName(path("Contents/fifo")).constData(), 0600);
    const ToolRun fifo = signBundle();
    EXPECT_EQ(fifo.status, 1);
    // The output is already trimmed, so no line break left in it means at most one line of text.
    EXPECT_EQ(fifo.output.count(QLatin1Char('\n')), 0);
}

TEST_F(CodesignToolTest, BadArgumentsExitWithTwo) {
    // The cases cover no arguments, no action, an action without its identity or bundle, two
    // actions at once, an unknown option and a second bundle.
    const QStringList cases[] = {
        {},
        {bundle},
        {QStringLiteral("--sign")},
        {QStringLiteral("--sign"), QStringLiteral("-")},
        {QStringLiteral("--verify")},
        {QStringLiteral("--verify"), QStringLiteral("--sign"), QStringLiteral("-"), bundle},
        {QStringLiteral("--verify"), QStringLiteral("--bogus"), bundle},
        {QStringLiteral("--verify"), bundle, bundle},
    };
    for (const QStringList& arguments : cases) {
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.status, 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.output.contains(QStringLiteral("usage:")));
    }
    // None of the refused calls may have begun to sign, even where the bundle was named.
    EXPECT_FALSE(QFileInfo::exists(path("Contents/_CodeSignature")));
}

// The builder's side of the tool: how it runs, what it hands over, what it takes back.
class SigningRunTest : public test::StandaloneTest {
protected:
    // Prepares the folder from which recordedRuns reads and puts its path into the environment,
    // where a started program can find it.
    SigningRunTest() {
        bundle = useSmallProgramBundle();
        records = home.path(QStringLiteral("records"));
        QDir().mkpath(records);
        environment.set("PELLORA_RECORD_DIR", records);
    }

    // The old tool has to be removed first because QFile::copy does not overwrite. The copy takes
    // over the permissions of its source and so stays executable.
    void useTool(const QString& program) {
        const QString tool = bundle + QStringLiteral("/Contents/MacOS/codesign");
        QFile::remove(tool);
        ASSERT_TRUE(QFile::copy(program, tool));
    }

    // Returns the argument list of each recorded run, read from one .args file per run and sorted
    // from the oldest file to the newest.
    QList<QStringList> recordedRuns() const {
        QList<QStringList> runs;
        QDir folder(records);
        for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.args")}, QDir::Files,
                                                          QDir::Time | QDir::Reversed)) {
            QStringList arguments;
            for (const QByteArray& argument : test::readBytes(file.filePath()).split('\0')) {
                arguments.append(QString::fromUtf8(argument));
            }
            // Each argument ends in a zero byte, so splitting leaves one empty piece after the
            // last. Two arguments give three pieces, and the third is dropped here.
            arguments.removeLast();
            runs.append(arguments);
        }
        return runs;
    }

    QString bundle;
    QString records;
};

TEST_F(SigningRunTest, SignsThenVerifiesWithTheToolsArguments) {
    useTool(QStringLiteral(PELLORA_TEST_PROGRAMS_DIR "/argument-recorder"));
    const QString target = home.path(QStringLiteral("Target.app"));
    ASSERT_FALSE(StandaloneGroupManager::sign(target));
    const QList<QStringList> runs = recordedRuns();
    // With exactly two runs and both lists found below, no further call can have been made. The
    // checks hold in whichever order the runs are listed.
    ASSERT_EQ(runs.size(), 2);
    EXPECT_TRUE(runs.contains(QStringList{QStringLiteral("--force"), QStringLiteral("--deep"),
                                          QStringLiteral("--sign"), QStringLiteral("-"), target}));
    EXPECT_TRUE(
        runs.contains(QStringList{QStringLiteral("--verify"), QStringLiteral("--strict"), target}));
}

TEST_F(SigningRunTest, SimulatedFailureRunsNothingAndLogsNothing) {
    useTool(QStringLiteral(PELLORA_TEST_PROGRAMS_DIR "/argument-recorder"));
    // With this variable set, sign reports a failure of status 1 without starting the tool, as the
    // empty record folder shows. The recorder is installed so that a run would leave a trace.
    environment.set("PL_SIMULATE_SIGN_FAILURE", QString());
    const StandaloneFailure failure = StandaloneGroupManager::sign(bundle);
    ASSERT_TRUE(failure);
    ASSERT_TRUE(failure->codesignError());
    EXPECT_EQ(
        *failure->codesignError(),
        CodesignError::failed(1, QStringLiteral("simulated failure (PL_SIMULATE_SIGN_FAILURE)")));
    EXPECT_TRUE(recordedRuns().isEmpty());
    EXPECT_TRUE(test::StandaloneLog::lines().isEmpty());
}

TEST_F(SigningRunTest, FailingToolIsLoggedWithItsStatus) {
    // This command exits with 1 and prints nothing, so the error carries an empty output and the
    // log line ends right after the colon. A single line also shows that no second error was
    // logged for the verification.
    useTool(QStringLiteral("/usr/bin/false"));
    const StandaloneFailure failure = StandaloneGroupManager::sign(bundle);
    ASSERT_TRUE(failure && failure->codesignError());
    EXPECT_EQ(*failure->codesignError(), CodesignError::failed(1, {}));
    EXPECT_EQ(test::StandaloneLog::lines(),
              QStringList{QStringLiteral("error codesign failed (1): ")});
}

TEST_F(SigningRunTest, OutputIsTrimmedUtf8OrNothing) {
    // Prints its first argument as a format, so each case decides the exact bytes that the tool
    // returns. The doubled backslashes reach the command as escapes for it to interpret.
    useTool(QStringLiteral("/usr/bin/printf"));
    // White space goes at both ends but stays inside, so the line break between a and b survives.
    // The byte written as octal 377 never occurs in UTF-8, and one such byte makes the whole
    // output empty, including the readable words around it.
    const struct {
        QString format;
        QString output;
    } cases[] = {
        {QStringLiteral("  caf\u00e9 \\n\\r\\n"), QStringLiteral("caf\u00e9")},
        {QStringLiteral("a\\nb\\n"), QStringLiteral("a\nb")},
        {QStringLiteral("bad \\377 byte"), QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        StandaloneGroupManager::CodesignRun run;
        ASSERT_FALSE(StandaloneGroupManager::runCodesign({c.format}, run));
        // Undecodable output does not turn the run into a failure. The status is still that of the
        // tool.
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, c.output) << c.format.toStdString();
    }
}

TEST_F(SigningRunTest, EnvironmentLacksDeveloperDir) {
    // Prints its own environment, one variable to a line, which makes visible what the tool is
    // given.
    useTool(QStringLiteral("/usr/bin/env"));
    environment.set("DEVELOPER_DIR", QStringLiteral("/opt/developer"));
    // Shows that the rest of the environment is passed on. Without it, an entirely empty
    // environment would also satisfy the checks for the absent variables.
    environment.set("PELLORA_PROBE", QStringLiteral("kept"));
    StandaloneGroupManager::CodesignRun run;
    ASSERT_FALSE(StandaloneGroupManager::runCodesign({}, run));
    const QStringList lines = run.output.split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("PELLORA_PROBE=kept")));
    for (const QString& line : lines) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("DEVELOPER_DIR=")));
        EXPECT_FALSE(line.startsWith(QStringLiteral("CODESIGN_ALLOCATE=")));
    }
}

TEST_F(SigningRunTest, MissingOrNonExecutableToolIsToolMissing) {
    const QString tool = bundle + QStringLiteral("/Contents/MacOS/codesign");
    // Leaves the file in place without any execute permission, so the first round of the loop
    // tests a tool that exists but cannot be run.
    QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    StandaloneGroupManager::CodesignRun run;
    for (int i = 0; i < 2; ++i) {
        const StandaloneFailure failure = StandaloneGroupManager::runCodesign({}, run);
        ASSERT_TRUE(failure && failure->codesignError());
        // Both rounds expect the same error with the tool's full path, whether the file is
        // unusable or absent.
        EXPECT_EQ(*failure->codesignError(), CodesignError::toolMissing(tool));
        // Makes the second round run without the file. Removing it again after that round has no
        // effect.
        QFile::remove(tool);
    }
}

}  // namespace
}  // namespace pellora
