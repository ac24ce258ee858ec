/*
 * Exercises FileLock as an advisory lock on a file, against other processes, other openings in the
 * same process and a symbolic link at its path. The other process is the flock program run through
 * QProcess, either as a short probe that reports by exit code or as a holder that keeps the lock
 * until its input is closed. Each test gets its own TemporaryHome, and locks are released by
 * destroying the FileLock.
 */
#include "platform/FileLock.h"

#include "support/TemporaryHome.h"
#include "support/Waiting.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellora::platform {
namespace {

class FileLockTest : public ::testing::Test {
protected:
    QString lockPath() const { return home.dataHome() + QStringLiteral("/usage.lock"); }

    // util-linux's flock(1), another program entirely, on the same file.
    static QString flockProgram() {
        return QStandardPaths::findExecutable(QStringLiteral("flock"));
    }
    int tryInAnotherProcess() const {
        QProcess probe;
        probe.start(flockProgram(),
                    {QStringLiteral("--nonblock"), QStringLiteral("--conflict-exit-code"),
                     QStringLiteral("7"), lockPath(), QStringLiteral("true")});
        // A bound for a child that hangs, not a measure of speed.
        EXPECT_TRUE(probe.waitForFinished(30000));
        // 7 means the lock was taken by someone else, and 0 that flock got it and ran `true`.
        return probe.exitCode();
    }

    test::TemporaryHome home;
};

TEST_F(FileLockTest, AHeldLockKeepsOtherProcessesOut) {
    ASSERT_FALSE(flockProgram().isEmpty());
    // Held in an optional so that reset() can release the lock halfway through the test.
    std::optional<FileLock> lock(std::in_place, lockPath());
    ASSERT_TRUE(lock->isOpen());
    ASSERT_TRUE(lock->lockExclusively());
    EXPECT_EQ(tryInAnotherProcess(), 7);
    lock.reset();
    EXPECT_EQ(tryInAnotherProcess(), 0);
}

TEST_F(FileLockTest, ALockAnotherProcessHoldsIsWaitedForAndNotTakenByATry) {
    ASSERT_FALSE(flockProgram().isEmpty());
    // Opening creates the file, and the temporary is gone by the end of the statement, so the test
    // holds no descriptor of it when flock starts.
    FileLock(lockPath()).isOpen();
    QProcess holder;
    // It holds the lock until its input ends.
    holder.start(flockProgram(), {lockPath(), QStringLiteral("cat")});
    ASSERT_TRUE(holder.waitForStarted());
    // Until the holder has it, a try may still win; it is given straight back.
    ASSERT_TRUE(test::waitUntil([&] { return !FileLock(lockPath()).tryLockExclusively(); }));

    FileLock lock(lockPath());
    // Cleared so that EWOULDBLOCK below can only come from this try.
    errno = 0;
    EXPECT_FALSE(lock.tryLockExclusively());
    EXPECT_EQ(errno, EWOULDBLOCK);

    std::atomic<bool> locked{false};
    // The temporary FileLock dies inside the thread, so its lock is free again once join() returns
    // and the last try can succeed.
    std::thread waiter([&] { locked = FileLock(lockPath()).lockExclusively(); });
    QTest::qWait(200);
    EXPECT_FALSE(locked) << "taken while the other process held it";
    // `cat` sees the end of its input and exits, which ends flock and its lock.
    holder.closeWriteChannel();
    waiter.join();
    EXPECT_TRUE(locked);
    EXPECT_TRUE(holder.waitForFinished(30000));
    EXPECT_TRUE(lock.tryLockExclusively());
}

TEST_F(FileLockTest, TwoOpeningsInOneProcessExcludeEachOther) {
    std::optional<FileLock> first(std::in_place, lockPath());
    FileLock second(lockPath());
    ASSERT_TRUE(first->tryLockExclusively());
    // The lock belongs to the opening, not to the process; a lock owned per process would let this
    // succeed.
    EXPECT_FALSE(second.tryLockExclusively());
    first.reset();
    EXPECT_TRUE(second.tryLockExclusively());
}

TEST_F(FileLockTest, TheLockFileIsPrivateAndALinkInItsPlaceIsNotFollowed) {
    {
        FileLock lock(lockPath());
        ASSERT_TRUE(lock.isOpen());
        EXPECT_GE(lock.descriptor(), 0);
        // Without this flag a program started meanwhile would inherit the descriptor and could
        // keep the lock alive after the FileLock is gone.
        EXPECT_EQ(::fcntl(lock.descriptor(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    }
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(lockPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const QString target = home.dataHome() + QStringLiteral("/elsewhere");
    const QString link = home.dataHome() + QStringLiteral("/linked.lock");
    // The link dangles on purpose: an open that followed it and created the file would leave
    // `target` behind, which the last check would notice.
    ASSERT_TRUE(QFile::link(target, link));
    FileLock linked(link);
    EXPECT_FALSE(linked.isOpen());
    EXPECT_FALSE(linked.lockExclusively());
    EXPECT_FALSE(linked.tryLockExclusively());
    EXPECT_FALSE(QFile::exists(target));
}

}  // namespace
}  // namespace pellora::platform
