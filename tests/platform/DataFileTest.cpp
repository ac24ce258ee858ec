#include "platform/DataFile.h"

#include "support/TestContext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace pellora::platform {
namespace {

using ::testing::UnorderedElementsAre;

void writePlainly(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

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
    QStringList asideFiles() const {
        return QDir(folder()).entryList({QStringLiteral("groups.json.unreadable-*")},
                                        QDir::AllEntries | QDir::System);
    }
};

TEST_F(DataFileTest, ReadsOnlyARegularFileOfBoundedSize) {
    writePlainly(path("file"), "0123456789");
    writePlainly(path("larger"), "0123456789+");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(path("file"), path("link")));
    ASSERT_TRUE(QDir().mkpath(path("folder")));

    using Status = DataFile::Status;
    const struct {
        const char* name;
        Status status;
        QByteArray bytes;
    } cases[] = {
        {"file", Status::Read, "0123456789"},
        {"missing", Status::Missing, {}},
        // A pipe with no writer would block an ordinary open or read for ever.
        {"pipe", Status::Unreadable, {}},
        {"link", Status::Unreadable, {}},
        {"folder", Status::Unreadable, {}},
        {"larger", Status::Unreadable, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DataFile::Contents contents = DataFile::read(path(c.name), 10);
        EXPECT_EQ(contents.status, c.status);
        EXPECT_EQ(contents.bytes, c.bytes);
        EXPECT_EQ(contents.identity().has_value(), c.status != Status::Missing);
        EXPECT_EQ(contents.error.isEmpty(), c.status != Status::Unreadable);
    }
    EXPECT_EQ(DataFile::read(path("larger")).bytes, "0123456789+");
}

TEST_F(DataFileTest, MovingAsideNeverReplacesAFileAlreadyThere) {
    const QString file = path("groups.json");
    // Names another process may have taken, in this second and the next.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList taken;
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
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(contentsOf(aside), "damaged");
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(aside).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    for (const QString& name : taken) {
        EXPECT_EQ(contentsOf(folder() + QLatin1Char('/') + name), "kept by another process");
    }
    EXPECT_EQ(asideFiles().size(), 3);
}

TEST_F(DataFileTest, AFileReplacedSinceItWasReadStaysWhereItIs) {
    const QString file = path("groups.json");
    writePlainly(file, "damaged");
    const std::optional<DataFile::Identity> read = DataFile::read(file).identity();
    // Another process sets the damaged file aside and writes a good one.
    ASSERT_TRUE(QFile::rename(file, path("elsewhere")));
    writePlainly(path("new"), "good");
    ASSERT_TRUE(QFile::rename(path("new"), file));

    EXPECT_EQ(DataFile::moveAside(file, read), DataFile::SetAside::Changed);
    EXPECT_EQ(contentsOf(file), "good");
    EXPECT_TRUE(asideFiles().isEmpty());

    ASSERT_TRUE(QFile::remove(file));
    EXPECT_EQ(DataFile::moveAside(file, read), DataFile::SetAside::Gone);
    EXPECT_EQ(DataFile::moveAside(file, std::nullopt), DataFile::SetAside::Gone);
    EXPECT_TRUE(asideFiles().isEmpty());
}

}  // namespace
}  // namespace pellora::platform
