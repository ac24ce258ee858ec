/*
 * Checks AtomicFile against real folders: a write either puts the complete new content in place
 * with the requested mode, or fails with a message and leaves the folder as it was. Small helpers
 * read modes, bytes and listings without going through AtomicFile, and a listing shows whether a
 * temporary file stayed behind. Folder flush failures are simulated by swapping the flushFolder
 * pointer. The clean-up of abandoned temporary files is driven by names that carry a pid and a
 * process start time.
 */
#include "platform/AtomicFile.h"
#include "platform/linux/ProcessTable.h"

#include "support/TestContext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pellora {
namespace {

using platform::AtomicFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;

// umask belongs to the whole process and returns the mask it replaces. Restoring it in the
// destructor also covers an ASSERT_ that leaves the test early.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

// Masks off the file type and keeps the permission, setuid, setgid and sticky bits, so a regular
// file of mode 0600 gives 0600, not 0100600. A failed stat records a failure and returns 0.
mode_t permissionsOf(const QString& path) {
    struct stat info = {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void writePlainly(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Everything in a folder, hidden files included: a left-over temporary file shows up here.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

class AtomicFileTest : public test::ContextTest {
protected:
    QString folder() const { return home.dataHome(); }
    QString target() const { return home.dataHome() + QStringLiteral("/groups.json"); }
};

TEST_F(AtomicFileTest, ANewFileGetsExactlyTheRequestedModeWhateverTheUmask) {
    struct Case {
        mode_t umask;
        mode_t mode;
    };
    // Several rows ask for bits the mask takes away: creating with 0666 under 022 gives 0644, and
    // 0644 under 077 gives 0600. The mode passed at creation therefore cannot satisfy these rows
    // by itself.
    const Case cases[] = {{022, 0600}, {022, 0644}, {022, 0666}, {077, 0600},
                          {077, 0644}, {077, 0640}, {0, 0600},   {027, 0755}};
    for (const Case& c : cases) {
        const QString path =
            folder() + QStringLiteral("/file-%1-%2").arg(c.umask, 0, 8).arg(c.mode, 0, 8);
        {
            ScopedUmask mask(c.umask);
            QString error;
            ASSERT_TRUE(AtomicFile::write(path, "data", c.mode, &error)) << error.toStdString();
        }
        EXPECT_EQ(permissionsOf(path), c.mode)
            << "umask " << std::oct << c.umask << " mode " << c.mode;
        EXPECT_EQ(contentsOf(path), "data");
    }
}

TEST_F(AtomicFileTest, WritesTheBytesExactly) {
    // The length 14 is given because the constructor would otherwise stop at the first NUL, after
    // 4 bytes. The empty array must still produce a file, and the large one is 3145735 bytes, an
    // odd size that fills no whole number of blocks.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("with\0nul\0bytes", 14),
        QByteArray(3 * 1024 * 1024 + 7, 'z'),
    };
    for (const QByteArray& bytes : cases) {
        ASSERT_TRUE(AtomicFile::write(target(), bytes));
        EXPECT_EQ(contentsOf(target()), bytes) << "size " << bytes.size();
    }
    EXPECT_THAT(entriesOf(folder()), ElementsAre("groups.json"));
}

TEST_F(AtomicFileTest, ReplacingGivesTheNewContentAndModeAndLeavesNothingBeside) {
    writePlainly(target(), "old");
    // Starts at 0644, so the 0600 seen afterwards has to come from the argument and not from the
    // replaced file.
    ASSERT_TRUE(QFile::setPermissions(
        target(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

    QString error;
    ASSERT_TRUE(AtomicFile::write(target(), "new", 0600, &error)) << error.toStdString();

    EXPECT_EQ(contentsOf(target()), "new");
    EXPECT_EQ(permissionsOf(target()), 0600u);
    EXPECT_THAT(entriesOf(folder()), ElementsAre("groups.json"));
}

TEST_F(AtomicFileTest, AFailureKeepsWhatWasThereLeavesNoTemporaryFileAndSaysWhy) {
    const QString file = folder() + QStringLiteral("/plain-file");
    const QString emptyFolder = folder() + QStringLiteral("/empty-folder");
    const QString fullFolder = folder() + QStringLiteral("/full-folder");
    writePlainly(file, "old");
    ASSERT_TRUE(QDir().mkpath(emptyFolder));
    ASSERT_TRUE(QDir().mkpath(fullFolder));
    writePlainly(fullFolder + QStringLiteral("/inside"), "kept");
    const QStringList before = entriesOf(folder());

    struct Case {
        const char* label;
        QString path;
    };
    // The empty folder has a row of its own because rmdir could delete it, while a folder with
    // files would resist; neither may give way to the new file.
    const Case cases[] = {
        {"path is an empty folder", emptyFolder},
        {"path is a folder with files", fullFolder},
        {"folder does not exist", folder() + QStringLiteral("/missing/groups.json")},
        {"folder is a file", file + QStringLiteral("/groups.json")},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(AtomicFile::write(c.path, "new", 0600, &error)) << c.label;
        // The message has to name the requested path; one that names only a temporary file beside
        // it does not match.
        EXPECT_THAT(error.toStdString(), HasSubstr(c.path.toStdString())) << c.label;
    }

    EXPECT_THAT(entriesOf(folder()), UnorderedElementsAreArray(before));
    EXPECT_THAT(entriesOf(emptyFolder), ElementsAre());
    EXPECT_THAT(entriesOf(fullFolder), ElementsAre("inside"));
    EXPECT_EQ(contentsOf(fullFolder + QStringLiteral("/inside")), "kept");
    EXPECT_EQ(contentsOf(file), "old");
}

TEST_F(AtomicFileTest, AFolderThatIsNotWritableKeepsTheOldFile) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    const QString locked = folder() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    const QString path = locked + QStringLiteral("/groups.json");
    writePlainly(path, "old");
    // Mode 0500 still lets the old file be listed and read, but no entry can be created or renamed
    // in the folder.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));

    QString error;
    const bool written = AtomicFile::write(path, "new", 0600, &error);
    // Write access comes back before the checks, so the folder can be emptied and removed whatever
    // they find.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_FALSE(written);
    EXPECT_THAT(error.toStdString(), HasSubstr(path.toStdString()));
    EXPECT_EQ(contentsOf(path), "old");
    EXPECT_THAT(entriesOf(locked), ElementsAre("groups.json"));
}

TEST_F(AtomicFileTest, OnceTheFileIsInPlaceTheWriteHasLandedWhateverTheFolderFlushSays) {
    // The data folder reached through a link, as a user may have moved it elsewhere.
    const QString linked = home.root() + QStringLiteral("/linked");
    ASSERT_TRUE(QFile::link(folder(), linked));
    // flushFolder is a plain function pointer, so its replacement cannot capture. These are static
    // for the lambda to reach them.
    static int flushes;
    static int answer;
    int (*const working)(int) = AtomicFile::flushFolder;
    AtomicFile::flushFolder = [](int fd) {
        ++flushes;
        if (answer != 0) {
            errno = answer;
            return -1;
        }
        return ::fsync(fd);
    };
    const struct {
        const char* what;
        QString path;
        int answer;
    } cases[] = {
        {"an I/O error", target(), EIO},
        {"no space", target(), ENOSPC},
        {"a file system that flushes no folders", target(), EINVAL},
        {"a linked folder", linked + QStringLiteral("/groups.json"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writePlainly(target(), "old");
        flushes = 0;
        answer = c.answer;
        QString error;
        // The new content is already visible when the folder is flushed, so a failed flush must
        // not be reported as a failed write.
        EXPECT_TRUE(AtomicFile::write(c.path, "new", 0600, &error)) << error.toStdString();
        EXPECT_EQ(flushes, 1);
        EXPECT_EQ(contentsOf(target()), "new");
        EXPECT_THAT(entriesOf(folder()), ElementsAre("groups.json"));
    }
    // The pointer is shared by the whole process. The loop above uses only EXPECT_ directly, since
    // an ASSERT_ there would return with the replacement still installed.
    AtomicFile::flushFolder = working;
}

TEST_F(AtomicFileTest, TemporaryFilesOfWritersThatNoLongerRunAreRemoved) {
    const pid_t self = ::getpid();
    // A pid can be reused, so the start time is needed to tell this process from an earlier one
    // with the same pid.
    const std::optional<std::uint64_t> started = platform::ProcessTable::startTime(self);
    ASSERT_TRUE(started);
    QProcess finished;
    finished.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(finished.waitForStarted());
    // Read before waitForFinished(), because processId() gives 0 once QProcess has seen the
    // process end.
    const qint64 gone = finished.processId();
    ASSERT_TRUE(finished.waitForFinished());
    EXPECT_FALSE(platform::ProcessTable::startTime(pid_t(gone)));

    auto temporary = [](qint64 pid, std::uint64_t start) {
        return QStringLiteral(".groups.json.tmp-%1-%2-0123456789abcdef").arg(pid).arg(start);
    };
    const struct {
        QString name;
        bool kept;
    } files[] = {
        {temporary(self, *started), true},       // this process may be writing it now
        {temporary(self, *started + 1), false},  // the pid now names another process
        {temporary(gone, *started), false},      // the writer is gone
        {temporary(gone, 0), false},
        {QStringLiteral(".groups.json.tmp-0123456789abcdef"), true},   // names no writer
        {QStringLiteral(".groups.json.tmp-fedcba9876543210"), false},  // the same, hours old
        {QStringLiteral("groups.json"), true},
        {QStringLiteral("notes.tmp-1-2-0123456789abcdef"), true},
    };
    QStringList kept;
    for (const auto& file : files) {
        writePlainly(folder() + QLatin1Char('/') + file.name, "copy of the data");
        if (file.kept) {
            kept << file.name;
        }
    }
    QFile old(folder() + QStringLiteral("/.groups.json.tmp-fedcba9876543210"));
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    // Both files that name no writer were written just now, so this one is moved back 7200
    // seconds. That has to follow the writing, which would renew the time.
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addSecs(-2 * 3600),
                                QFileDevice::FileModificationTime));
    old.close();
    // Only files go; a folder that looks like one is not the writer's.
    const QString lookalike = temporary(gone, 1);
    ASSERT_TRUE(QDir().mkpath(folder() + QLatin1Char('/') + lookalike));
    kept << lookalike;

    // Four go: the reused pid, the two names of the finished process and the aged one without a
    // writer.
    EXPECT_EQ(AtomicFile::removeAbandonedTemporaryFiles(folder()), 4);
    EXPECT_THAT(entriesOf(folder()), UnorderedElementsAreArray(kept));
    EXPECT_EQ(AtomicFile::removeAbandonedTemporaryFiles(folder() + QStringLiteral("/missing")), 0);
}

}  // namespace
}  // namespace pellora
