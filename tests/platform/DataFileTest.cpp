/*
 * Exercises DataFile against real files in the fixture's data folder, with chosen system call
 * errors put in its way. A test writes a file, reads it through DataFile::read, and hands the
 * identity from that read to moveAside, which uses it to tell the file that was read from one put
 * in its place since. The tests of moving repeat themselves for several answers a file system may
 * give to a rename, and empty the folder before each round because they count the files set aside.
 */
#include "platform/DataFile.h"

#include "support/ScopedFileFailures.h"
#include "support/TestContext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pellora::platform {
namespace {

using ::testing::UnorderedElementsAre;

// A failed ASSERT returns from this helper only: the test is marked as failed, but its caller goes
// on. Truncating keeps an existing file's inode, so a test that needs a new identity has to rename
// another file into place.
void writePlainly(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened gives the same empty bytes as an empty one, so the tests compare
// the result with text that is not empty.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class DataFileTest : public test::ContextTest {
protected:
    QString folder() const { return home.dataHome(); }
    QString path(const char* name) const {
        return folder() + QLatin1Char('/') + QLatin1String(name);
    }
    // The folder itself goes with its contents, hence the second step. Files set aside in an
    // earlier round would otherwise be counted by asideFiles().
    void emptyFolder() const {
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
    }
    // System adds what AllEntries leaves out, such as pipes and broken links, so that a leftover
    // of an odd kind is counted too.
    QStringList asideFiles() const {
        return QDir(folder()).entryList({QStringLiteral("groups.json.unreadable-*")},
                                        QDir::AllEntries | QDir::System);
    }
};

TEST_F(DataFileTest, ReadsOnlyARegularFileOfBoundedSize) {
    // Ten and eleven bytes, on either side of the limit of 10 passed below: the first is read
    // whole, the second is refused rather than cut short.
    writePlainly(path("file"), "0123456789");
    writePlainly(path("larger"), "0123456789+");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(path("file"), path("link")));
    ASSERT_TRUE(QDir().mkpath(path("folder")));

    // Following a link must not get round the demand for a regular file: what counts is the kind
    // of the target.
    ASSERT_TRUE(QFile::link(path("pipe"), path("link to pipe")));

    using Status = DataFile::Status;
    using Links = DataFile::Links;
    const struct {
        const char* name;
        Links links;
        Status status;
        QByteArray bytes;
    } cases[] = {
        {"file", Links::Refused, Status::Read, "0123456789"},
        {"missing", Links::Refused, Status::Missing, {}},
        // A pipe with no writer would block an ordinary open or read for ever.
        {"pipe", Links::Refused, Status::Unreadable, {}},
        {"link", Links::Refused, Status::Unreadable, {}},
        {"folder", Links::Refused, Status::Unreadable, {}},
        {"larger", Links::Refused, Status::Unreadable, {}},
        {"link", Links::Followed, Status::Read, "0123456789"},
        {"link to pipe", Links::Followed, Status::Unreadable, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DataFile::Contents contents = DataFile::read(path(c.name), 10, c.links);
        EXPECT_EQ(contents.status, c.status);
        EXPECT_EQ(contents.bytes, c.bytes);
        // Whatever exists has an identity, even when its contents are refused, so an unreadable
        // file can still be handed to moveAside.
        EXPECT_EQ(contents.identity().has_value(), c.status != Status::Missing);
        EXPECT_EQ(contents.error.isEmpty(),
                  c.status == Status::Read || c.status == Status::Missing);
        // The identity is that of what was read: the link's target when it is followed.
        struct stat info;
        // stat follows links without opening anything, so it does not block on the pipe and gives
        // the device and inode of the target.
        if (c.links == Links::Followed &&
            ::stat(QFile::encodeName(path(c.name)).constData(), &info) == 0) {
            EXPECT_EQ(contents.identity(), (DataFile::Identity{info.st_dev, info.st_ino}));
        }
    }
    // With the default limit the same eleven bytes are read, so the refusal above came from the
    // limit and not from the file.
    EXPECT_EQ(DataFile::read(path("larger")).bytes, "0123456789+");
}

// The file holds good contents throughout; only the error differs. Unavailable leaves open what
// the file holds, while Unreadable is a verdict on the file itself.
TEST_F(DataFileTest, AnErrorThatSaysNothingOfTheContentsIsNoDamage) {
    writePlainly(path("groups.json"), "[]");
    using Status = DataFile::Status;
    const struct {
        int error;
        Status status;
    } cases[] = {
        {EMFILE, Status::Unavailable},
        {ENFILE, Status::Unavailable},
        {ENOMEM, Status::Unavailable},
        {EIO, Status::Unavailable},
        {EAGAIN, Status::Unavailable},
        {ESTALE, Status::Unavailable},
        // A file that is there but may not be read could hold anything: never written over.
        {EACCES, Status::Unavailable},
        {EPERM, Status::Unavailable},
        // What open says of a symbolic link or a socket is about the file itself.
        {ELOOP, Status::Unreadable},
        {ENXIO, Status::Unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        test::ScopedFileFailures failing("groups.json", c.error, 0);
        const DataFile::Contents contents = DataFile::read(path("groups.json"));
        EXPECT_EQ(contents.status, c.status);
        EXPECT_TRUE(contents.identity());
        EXPECT_FALSE(contents.error.isEmpty());
    }
    // An interrupted open is tried again.
    {
        // The table of calls is shared by the whole process, so it is saved here and put back
        // below, before the rest of the test reads again.
        const DataFile::SystemCalls working = DataFile::systemCalls;
        static int interruptions;
        // Static so that the lambda, which captures nothing, can reach it. It is set by hand
        // because a static keeps its value when the test is repeated in one process.
        interruptions = 0;
        // The first three calls fail with EINTR and the fourth reaches the real open, so the read
        // succeeds only if it tries at least four times.
        DataFile::systemCalls.open = [](const char* file, int flags) {
            if (interruptions++ < 3) {
                errno = EINTR;
                return -1;
            }
            return ::open(file, flags);
        };
        EXPECT_EQ(DataFile::read(path("groups.json")).bytes, "[]");
        DataFile::systemCalls = working;
    }

    // Out of descriptors for real, in a child that may run out of them.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A limit of 0 makes any new descriptor fail with EMFILE. It is set in the child alone, as
        // the parent still needs descriptors for the tests that follow.
        const struct rlimit none = {0, 0};
        const bool limited = ::setrlimit(RLIMIT_NOFILE, &none) == 0;
        // The child answers by its exit code: 0 for Unavailable, 1 for another status, 2 when the
        // limit could not be set. _exit keeps it from running the parent's exit handlers or going
        // on with the remaining tests.
        const DataFile::Contents contents = DataFile::read(path("groups.json"));
        ::_exit(!limited ? 2 : contents.status == Status::Unavailable ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code means something only after a normal exit; a child killed by a signal has to
    // fail here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// How the file system answers a rename that must not replace: 0 when it can, else the error of
// one that knows no such rename, where a hard link stands in for it.
const struct {
    const char* what;
    int error;
} renames[] = {{"rename without replacing", 0},
               {"no such rename (EINVAL)", EINVAL},
               {"no such rename (ENOSYS)", ENOSYS}};

TEST_F(DataFileTest, MovingAsideNeverReplacesAFileAlreadyThere) {
    for (const auto& rename : renames) {
        SCOPED_TRACE(rename.what);
        emptyFolder();
        test::ScopedFileFailures fileSystem({}, 0, rename.error);
        const QString file = path("groups.json");
        // Names another process may have taken, in this second and the next.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QStringList taken;
        // Two names, because the clock may pass to the next second before the move: if one ends in
        // T120000Z, the other ends in T120001Z, and the move meets a taken name either way.
        for (const QDateTime& at : {now, now.addSecs(1)}) {
            const QString name = QStringLiteral("groups.json.unreadable-") +
                                 at.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
            writePlainly(folder() + QLatin1Char('/') + name, "kept by another process");
            taken << name;
        }
        writePlainly(file, "damaged");
        ::chmod(QFile::encodeName(file).constData(), 0644);

        QString aside;
        ASSERT_EQ(DataFile::moveAside(file, DataFile::read(file).identity(), &aside),
                  DataFile::SetAside::Moved);
        // Shows that the replaced rename was really called, so the round tests the answer it is
        // named after.
        EXPECT_GT(test::ScopedFileFailures::renames(), 0);
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(contentsOf(aside), "damaged");
        struct stat info;
        ASSERT_EQ(::stat(QFile::encodeName(aside).constData(), &info), 0);
        // The file was given 0644 above, so these bits show that moving aside narrows them to the
        // owner.
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        // Where a hard link stands in for the rename, the old name has to be removed afterwards; a
        // name left behind would make this 2.
        EXPECT_EQ(info.st_nlink, 1u);
        for (const QString& name : taken) {
            EXPECT_EQ(contentsOf(folder() + QLatin1Char('/') + name), "kept by another process");
        }
        // The two names taken beforehand and the one just made.
        EXPECT_EQ(asideFiles().size(), 3);
    }
}

TEST_F(DataFileTest, AFileReplacedSinceItWasReadStaysWhereItIs) {
    for (const auto& rename : renames) {
        SCOPED_TRACE(rename.what);
        emptyFolder();
        test::ScopedFileFailures fileSystem({}, 0, rename.error);
        const QString file = path("groups.json");
        writePlainly(file, "damaged");
        const std::optional<DataFile::Identity> read = DataFile::read(file).identity();
        // Another process sets the damaged file aside and writes a good one.
        ASSERT_TRUE(QFile::rename(file, path("elsewhere")));
        // The damaged file lives on as "elsewhere", so its inode cannot be given to this new file,
        // and the two identities are sure to differ.
        writePlainly(path("new"), "good");
        ASSERT_TRUE(QFile::rename(path("new"), file));

        EXPECT_EQ(DataFile::moveAside(file, read), DataFile::SetAside::Changed);
        EXPECT_EQ(contentsOf(file), "good");
        EXPECT_TRUE(asideFiles().isEmpty());

        ASSERT_TRUE(QFile::remove(file));
        // With nothing at the path the answer is Gone, whether or not the caller has an identity
        // to compare.
        EXPECT_EQ(DataFile::moveAside(file, read), DataFile::SetAside::Gone);
        EXPECT_EQ(DataFile::moveAside(file, std::nullopt), DataFile::SetAside::Gone);
        EXPECT_TRUE(asideFiles().isEmpty());
    }
}

TEST_F(DataFileTest, WhatNeitherRenameNorLinkCanMoveStaysInPlace) {
    const struct {
        const char* what;
        int renameError;
        bool folder;
    } cases[] = {
        // Where a rename without replacing cannot be had, a folder cannot be linked either.
        {"a folder, no such rename", EINVAL, true},
        {"a file, a rename refused", EPERM, false},
        {"a file on another device", EXDEV, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        emptyFolder();
        const QString file = path("groups.json");
        if (c.folder) {
            // The inner folder lets the check below see that the contents stayed too.
            ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/inside")));
        } else {
            writePlainly(file, "damaged");
        }
        test::ScopedFileFailures fileSystem({}, 0, c.renameError);
        QString error;
        // A folder is Unreadable but has an identity, so in this row too moveAside is given one to
        // compare.
        EXPECT_EQ(DataFile::moveAside(file, DataFile::read(file).identity(), nullptr, &error),
                  DataFile::SetAside::Failed);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(c.folder ? QFileInfo::exists(file + QStringLiteral("/inside"))
                             : contentsOf(file) == "damaged");
        EXPECT_TRUE(asideFiles().isEmpty());
    }
}

}  // namespace
}  // namespace pellora::platform
