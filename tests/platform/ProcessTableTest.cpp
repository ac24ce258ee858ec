/*
 * Checks ProcessTable and ProcessHandle against real processes: the tests start sleep, a shell or
 * a forked child and compare what the two classes report with what is known about it. The static
 * reads look up one pid at a time, while a table object keeps its records between updates and
 * reports what was added or removed. A started child may not run its own program yet, so tests
 * that depend on that first wait until its executable is the expected one. A handle ties a pid to
 * a start time, so a reused pid is not mistaken for the same process.
 */
#include "platform/linux/ProcessHandle.h"
#include "platform/linux/ProcessTable.h"

#include "support/QtPrinting.h"
#include "support/Waiting.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace pellora {
namespace {

using platform::ProcessHandle;
using platform::ProcessTable;

// A child that sleeps until it is told to end.
class Sleeper {
public:
    // The 600 seconds outlast the waits in these tests, so the child ends only when told. A passed
    // environment replaces the inherited one entirely. If the start fails, pid() is 0.
    explicit Sleeper(
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
        process_.waitForStarted(30000);
    }
    // Waiting after the kill also reaps the child, so once a Sleeper leaves its scope the pid has
    // no record left. Tests of ended processes rely on this.
    ~Sleeper() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(30000);
        }
    }
    // Valid only while the child runs: QProcess reports 0 afterwards, so a test that needs the pid
    // later has to copy it first.
    pid_t pid() const { return static_cast<pid_t>(process_.processId()); }
    QProcess& process() { return process_; }

private:
    QProcess process_;
};

TEST(ProcessTable, ListsOurChildWithItsParentStartTimeAndExecutable) {
    Sleeper child;
    ASSERT_GT(child.pid(), 0);
    // The canonical path is compared because /bin/sleep may be a symbolic link, while the system
    // reports the file it leads to.
    ASSERT_TRUE(test::waitUntil([&] {
        return ProcessTable::executable(child.pid()) ==
               QFileInfo(QStringLiteral("/bin/sleep")).canonicalFilePath();
    }));
    const auto processes = ProcessTable::list(::getuid());
    const auto it = std::find_if(processes.begin(), processes.end(),
                                 [&](const auto& p) { return p.pid == child.pid(); });
    ASSERT_NE(it, processes.end());
    EXPECT_EQ(it->parent, ::getpid());
    EXPECT_EQ(std::optional(it->startTime), ProcessTable::startTime(child.pid()));
    EXPECT_EQ(it->executable, QFileInfo(QStringLiteral("/bin/sleep")).canonicalFilePath());
    EXPECT_EQ(ProcessTable::parent(child.pid()), ::getpid());
    EXPECT_EQ(ProcessTable::owner(child.pid()), ::getuid());
    // Our own start came before the child's.
    EXPECT_LE(*ProcessTable::startTime(::getpid()), it->startTime);
}

TEST(ProcessTable, ReadsTheEnvironmentAProcessStartedWith) {
    // Starts out empty instead of as a copy of ours, so a missing PATH below shows that the block
    // is the child's.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PELLORA_PROBE"), QStringLiteral("a=b c"));
    environment.insert(QStringLiteral("PELLORA_PROBE_2"), QStringLiteral(""));
    Sleeper child(environment);
    // Read once the child runs its own program (the start may be told a moment before).
    ASSERT_TRUE(test::waitUntil([&] {
        return ProcessTable::executable(child.pid()) ==
               QFileInfo(QStringLiteral("/bin/sleep")).canonicalFilePath();
    }));
    const QByteArray block = ProcessTable::environment(child.pid());
    // The value holds an equals sign itself, so only the first one may separate name and value.
    EXPECT_EQ(ProcessTable::variable(block, "PELLORA_PROBE"), QByteArray("a=b c"));
    EXPECT_EQ(ProcessTable::variable(block, "PELLORA_PROBE_2"), QByteArray(""));
    // A prefix of PELLORA_PROBE_2, so a name must match in full up to the equals sign. An unset
    // variable gives nullopt, unlike the one above that is set to nothing.
    EXPECT_EQ(ProcessTable::variable(block, "PELLORA_PROBE_"), std::nullopt);
    EXPECT_EQ(ProcessTable::variable(block, "PATH"), std::nullopt);
}

TEST(ProcessTable, AProcessThatIsGoneHasNoRecord) {
    pid_t pid;
    {
        Sleeper child;
        pid = child.pid();
    }
    EXPECT_EQ(ProcessTable::startTime(pid), std::nullopt);
    EXPECT_EQ(ProcessTable::environment(pid), QByteArray());
    EXPECT_EQ(ProcessTable::startTime(0), std::nullopt);
    EXPECT_EQ(ProcessTable::startTime(-1), std::nullopt);
}

bool contains(const std::vector<pid_t>& pids, pid_t pid) {
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

TEST(ProcessTableUpdates, ReadOnlyWhatWasNotSeenBefore) {
    // With 0.0 a process counts as settled at once, so it is read a second time only for a reason
    // the test gives.
    ProcessTable table(0.0);
    table.update(::getuid());
    ASSERT_TRUE(table.processes().count(::getpid()));
    EXPECT_EQ(table.processes().at(::getpid()).startTime, ProcessTable::startTime(::getpid()));
    EXPECT_TRUE(contains(table.lastRead(), ::getpid()));

    // Known by pid and start time: not read again.
    ProcessTable::Changes changes = table.update(::getuid());
    EXPECT_FALSE(contains(table.lastRead(), ::getpid()));
    EXPECT_FALSE(contains(changes.added, ::getpid()));

    pid_t pid = 0;
    {
        Sleeper child;
        pid = child.pid();
        ASSERT_TRUE(test::waitUntil([&] {
            return ProcessTable::executable(pid) ==
                   QFileInfo(QStringLiteral("/bin/sleep")).canonicalFilePath();
        }));
        changes = table.update(::getuid());
        EXPECT_TRUE(contains(changes.added, pid));
        EXPECT_TRUE(contains(table.lastRead(), pid));
        ASSERT_TRUE(table.processes().count(pid));
        EXPECT_EQ(table.processes().at(pid).parent, ::getpid());
        // The child has not started a session of its own, so it shares ours.
        EXPECT_EQ(table.processes().at(pid).session, ProcessTable::status(::getpid())->session);

        changes = table.update(::getuid());
        EXPECT_FALSE(contains(table.lastRead(), pid));
        EXPECT_FALSE(contains(changes.added, pid));

        // Told it may have ended: read again, and still the same process.
        table.recheck(pid);
        changes = table.update(::getuid());
        EXPECT_TRUE(contains(table.lastRead(), pid));
        EXPECT_FALSE(contains(changes.added, pid));
        EXPECT_FALSE(contains(changes.removed, pid));
    }
    // The child was killed and reaped at the end of the block above, so this update finds its
    // entry gone.
    changes = table.update(::getuid());
    EXPECT_TRUE(contains(changes.removed, pid));
    EXPECT_FALSE(table.processes().count(pid));
}

TEST(ProcessTableUpdates, AYoungProcessIsReadAgainUntilItSettles) {
    // A settling time far longer than the test, so the child is still young at the second update
    // and must be read again.
    ProcessTable table(600.0);
    Sleeper child;
    ASSERT_TRUE(test::waitUntil([&] {
        return ProcessTable::executable(child.pid()) ==
               QFileInfo(QStringLiteral("/bin/sleep")).canonicalFilePath();
    }));
    table.update(::getuid());
    const ProcessTable::Changes changes = table.update(::getuid());
    EXPECT_TRUE(contains(table.lastRead(), child.pid()));
    // Read again, found unchanged: not told as new.
    EXPECT_FALSE(contains(changes.added, child.pid()));
}

TEST(ProcessTableUpdates, ALateExecIsSeenByALookAtTheExecutable) {
    ProcessTable table(0.0);
    QProcess wrapper;
    // The pause leaves time for the first update to record the shell. The exec then changes the
    // program but keeps pid and start time, the two things by which the table knows a process.
    wrapper.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("sleep 0.3; exec /bin/sleep 600")});
    ASSERT_TRUE(wrapper.waitForStarted());
    const pid_t pid = static_cast<pid_t>(wrapper.processId());
    const QString shell = ProcessTable::executable(pid);
    table.update(::getuid());
    ASSERT_EQ(table.processes().at(pid).executable, shell);
    const QString sleep = QFileInfo(QStringLiteral("/bin/sleep")).canonicalFilePath();
    ASSERT_TRUE(test::waitUntil([&] { return ProcessTable::executable(pid) == sleep; }));

    // The exec kept its /proc entry: a settled process is not read again.
    table.update(::getuid());
    EXPECT_EQ(table.processes().at(pid).executable, shell);
    // Of the three pids only the one with a changed program is reported, as if it were new. 0 is
    // no process, and our own executable is the same as before.
    EXPECT_EQ(table.checkExecutables({pid, 0, ::getpid()}).added, std::vector<pid_t>{pid});
    EXPECT_EQ(table.processes().at(pid).executable, sleep);
    // The previous look stored the new executable, so the same change is not reported twice.
    EXPECT_TRUE(table.checkExecutables({pid}).empty());
    wrapper.kill();
    wrapper.waitForFinished();
}

TEST(ProcessTableUpdates, AnEndedProcessNotYetReapedIsRemovedOnceRechecked) {
    ProcessTable table(0.0);
    // The child blocks reading this pipe until the parent closes the write end, which lets the
    // test choose the moment it ends.
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t pid = ::fork();
    // The child closes its own copy of the write end, or the read would never see the end of the
    // pipe. It leaves through _exit so that it does not run the test program's exit handlers.
    if (pid == 0) {
        char byte;
        ::close(pipe[1]);
        (void)::read(pipe[0], &byte, 1);
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    ::close(pipe[0]);
    table.update(::getuid());
    ASSERT_TRUE(table.processes().count(pid));
    ::close(pipe[1]);  // it ends, and stays a zombie until reaped
    // A zombie still has a /proc entry. startTime() treats it as gone, while status() still finds
    // it and marks it as ended.
    ASSERT_TRUE(test::waitUntil([&] { return ProcessTable::startTime(pid) == std::nullopt; }));
    EXPECT_TRUE(ProcessTable::status(pid).has_value());
    EXPECT_TRUE(ProcessTable::status(pid)->ended);
    // The entry is still there under the same pid, so the table has to be told to look at this
    // settled process again.
    table.recheck(pid);
    const ProcessTable::Changes changes = table.update(::getuid());
    EXPECT_TRUE(contains(changes.removed, pid));
    EXPECT_FALSE(table.processes().count(pid));
    int status = 0;
    // Reaps the child, which also shows that it was still a zombie during the checks above.
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
}

TEST(ProcessTableUpdates, AnOrphanIsSeenUnderItsNewParent) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Starts a program in the background, tells its pid, ends when told.
    const QString script = folder.filePath(QStringLiteral("start-and-wait"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // $! is the pid of the background sleep, and the read keeps the shell alive as its parent
    // until a line arrives.
    file.write("#!/bin/sh\n/bin/sleep 600 &\necho $!\nread line\n");
    file.close();
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {script});
    ASSERT_TRUE(shell.waitForStarted(30000));
    ASSERT_TRUE(shell.waitForReadyRead(30000));
    // toInt() gives 0 for text that is no number, which the next check catches before the pid is
    // used.
    const pid_t orphan = static_cast<pid_t>(shell.readLine().trimmed().toInt());
    ASSERT_GT(orphan, 0);
    ASSERT_TRUE(test::waitUntil([&] {
        return ProcessTable::executable(orphan) ==
               QFileInfo(QStringLiteral("/bin/sleep")).canonicalFilePath();
    }));

    ProcessTable table(0.0);
    table.update(::getuid());
    ASSERT_TRUE(table.processes().count(orphan));
    EXPECT_EQ(table.processes().at(orphan).parent, static_cast<pid_t>(shell.processId()));

    shell.write("\n");
    shell.closeWriteChannel();
    ASSERT_TRUE(shell.waitForFinished(30000));
    // The orphan may go to init or to a nearer process that adopts orphans, so the test waits for
    // any other parent instead of expecting pid 1.
    ASSERT_TRUE(test::waitUntil(
        [&] { return ProcessTable::parent(orphan) != static_cast<pid_t>(shell.processId()); }));
    // No recheck is asked for: the new parent has to show up in an ordinary update, even for a
    // settled process.
    table.update(::getuid());
    ASSERT_TRUE(table.processes().count(orphan));
    EXPECT_EQ(std::optional(table.processes().at(orphan).parent), ProcessTable::parent(orphan));
    ::kill(orphan, SIGKILL);
}

TEST(ProcessHandle, SignalsOnlyTheProcessWithTheRecordedStartTime) {
    Sleeper child;
    const std::uint64_t start = *ProcessTable::startTime(child.pid());

    // Another start time means another process that took over the pid: never signalled.
    ProcessHandle stale(child.pid(), start + 1);
    EXPECT_FALSE(stale.isValid());
    EXPECT_FALSE(stale.sendSignal(SIGKILL));
    // A zero timeout only looks without waiting; the child must still be running after the refused
    // SIGKILL.
    EXPECT_FALSE(child.process().waitForFinished(0));
    EXPECT_EQ(child.process().state(), QProcess::Running);

    ProcessHandle handle(child.pid(), start);
    ASSERT_TRUE(handle.isValid());
    EXPECT_TRUE(handle.sendSignal(SIGTERM));
    ASSERT_TRUE(child.process().waitForFinished(30000));
    // QProcess reports an end by signal as CrashExit, so this shows that SIGTERM arrived and sleep
    // did not simply finish.
    EXPECT_EQ(child.process().exitStatus(), QProcess::CrashExit);
}

TEST(ProcessHandle, NeverReachesTheInitProcessOrNoProcess) {
    // To kill(), 0 means the caller's process group and -1 every process it may signal, so neither
    // may get through. Pid 1 does exist and its real start time is passed where readable, so it
    // must be refused for its number.
    for (pid_t pid : {-1, 0, 1}) {
        const std::uint64_t start = ProcessTable::startTime(pid).value_or(0);
        ProcessHandle handle(pid, start);
        EXPECT_FALSE(handle.isValid()) << pid;
        // Signal 0 delivers nothing, so the check is harmless even if the handle were to accept
        // it.
        EXPECT_FALSE(handle.sendSignal(0)) << pid;
    }
}

TEST(ProcessHandle, BecomesReadableWhenTheProcessEnds) {
    Sleeper child;
    ProcessHandle handle(child.pid(), *ProcessTable::startTime(child.pid()));
    ASSERT_TRUE(handle.isValid());
    fd_set set;
    FD_ZERO(&set);
    FD_SET(handle.fd(), &set);
    // A zero timeout makes select() return at once: 0 while the process runs, 1 once its end has
    // made the descriptor readable.
    timeval now{0, 0};
    EXPECT_EQ(::select(handle.fd() + 1, &set, nullptr, nullptr, &now), 0);
    child.process().kill();
    ASSERT_TRUE(child.process().waitForFinished(30000));
    // select() overwrites the set with its result, so the descriptor has to be added again before
    // the second call.
    FD_ZERO(&set);
    FD_SET(handle.fd(), &set);
    EXPECT_EQ(::select(handle.fd() + 1, &set, nullptr, nullptr, &now), 1);
}

}  // namespace
}  // namespace pellora
