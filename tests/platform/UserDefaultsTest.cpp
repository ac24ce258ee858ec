/*
 * Tests user defaults first over in-memory storage, then over property list files in a temporary
 * home with other threads, other processes and injected file errors. A value that is set becomes a
 * pending change which reads see at once; a later main-queue turn announces it and starts a
 * background write, and synchronize() writes without waiting for that. Reads lay pending changes
 * over the stored values, and registered values lie beneath both. With the fake dispatcher, queued
 * work runs just when a test asks for it, so each stage can be checked separately.
 */
#include "platform/UserDefaults.h"

#include "fakes/FakeDispatch.h"
#include "fakes/MemoryDefaultsStorage.h"
#include "platform/Bundle.h"
#include "platform/linux/PropertyListDefaultsStorage.h"
#include "platform/linux/QtDispatch.h"
#include "support/QtPrinting.h"
#include "support/ScopedFileFailures.h"
#include "support/TestContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <limits>
#include <thread>

namespace pellora::platform {
namespace {

using Dictionary = PropertyList::Dictionary;
using test::FakeDispatch;
using test::MemoryDefaultsStorage;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Gives -1 when the path cannot be examined, which matches no expected mode. The mask keeps the
// setuid, setgid and sticky bits too, so a stray one makes a comparison fail.
int modeOf(const QString& path) {
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return -1;
    }
    return int(info.st_mode & 07777);
}

// A file that cannot be opened gives the same empty bytes as an empty file, so an empty result
// does not show that the file exists.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE returns from this helper alone: a failed open is recorded, but the calling test
// carries on. The bytes are flushed when the QFile goes out of scope, so they are on disk once
// this returns.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Defaults over in-memory storage, with notices on a virtual clock.
class UserDefaultsTest : public test::ContextTest {
protected:
    UserDefaultsTest() {
        auto owned = std::make_unique<MemoryDefaultsStorage>();
        // Taken before the move: the center owns the storage from then on, and this pointer is
        // good only as long as the center lives.
        storage = owned.get();
        center =
            std::make_unique<UserDefaultsCenter>(std::move(owned), dispatch, "com.example.tests");
    }

    // Declared before the center, so it is destroyed after it and the center's reference to it
    // stays valid to the end.
    FakeDispatch dispatch;
    MemoryDefaultsStorage* storage;
    std::unique_ptr<UserDefaultsCenter> center;
};

// One stored value with the answers expected from the boolean and integer reads. An empty stored
// means the key is absent.
struct TypedRead {
    const char* name;
    std::optional<PropertyList> stored;
    bool boolean;
    std::int64_t integer;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of the raw bytes of the struct.
void PrintTo(const TypedRead& read, std::ostream* out) {
    *out << read.name;
}

class UserDefaultsTypedRead : public UserDefaultsTest,
                              public ::testing::WithParamInterface<TypedRead> {};

TEST_P(UserDefaultsTypedRead, readsWithFoundationsMeaning) {
    const TypedRead& read = GetParam();
    if (read.stored) {
        // Put straight into the storage, not through set(), so the reads below go to stored values
        // and not to pending ones.
        storage->replace("com.example.tests", Dictionary{{"key", *read.stored}});
    }
    const UserDefaults& defaults = center->standard();
    EXPECT_EQ(defaults.boolean("key"), read.boolean);
    EXPECT_EQ(defaults.integer("key"), read.integer);
    const std::optional<PropertyList> object = defaults.object("key");
    EXPECT_EQ(object.has_value(), read.stored.has_value());
    if (object) {
        EXPECT_TRUE(*object == *read.stored);
    }
    // Text and data only when the value is of that kind.
    EXPECT_EQ(defaults.string("key"), read.stored ? read.stored->toString() : std::nullopt);
    EXPECT_EQ(defaults.data("key"), read.stored ? read.stored->toData() : std::nullopt);
}

// The two reads judge a value separately. The text "42" is the integer 42 but not true, while
// "YES" is true but counts as 0, and so does the real 0.4. Reals lose their fraction toward zero:
// -2.9 gives -2. What lies outside 64 bits is held at the nearest limit; two to the 63rd is one
// above kMax and becomes kMax. Text must be a whole number from end to end, so "12abc" and " 7"
// give 0, and NaN gives 0 as well.
INSTANTIATE_TEST_SUITE_P(
    Values, UserDefaultsTypedRead,
    ::testing::Values(
        TypedRead{"absent", std::nullopt, false, 0}, TypedRead{"true", true, true, 1},
        TypedRead{"false", false, false, 0}, TypedRead{"integerZero", 0, false, 0},
        TypedRead{"integerSeven", 7, true, 7}, TypedRead{"integerNegative", -3, true, -3},
        TypedRead{"integerMin", kMin, true, kMin}, TypedRead{"integerMax", kMax, true, kMax},
        TypedRead{"realZero", 0.0, false, 0}, TypedRead{"realTruncatesDown", 2.9, true, 2},
        TypedRead{"realTruncatesTowardZero", -2.9, true, -2},
        TypedRead{"realFraction", 0.4, true, 0}, TypedRead{"realHuge", 1e30, true, kMax},
        TypedRead{"realHugeNegative", -1e30, true, kMin},
        TypedRead{"realTwoTo63", 9223372036854775808.0, true, kMax},
        TypedRead{"realMinusTwoTo63", -9223372036854775808.0, true, kMin},
        TypedRead{"realInfinity", std::numeric_limits<double>::infinity(), true, kMax},
        TypedRead{"realNaN", std::nan(""), true, 0}, TypedRead{"textYES", "YES", true, 0},
        TypedRead{"textYes", "Yes", true, 0}, TypedRead{"textTrue", "true", true, 0},
        TypedRead{"textTRUE", "TRUE", true, 0}, TypedRead{"textOne", "1", true, 1},
        TypedRead{"textNO", "NO", false, 0}, TypedRead{"textZero", "0", false, 0},
        TypedRead{"textEmpty", "", false, 0}, TypedRead{"textNumber", "42", false, 42},
        TypedRead{"textNegativeNumber", "-17", false, -17},
        TypedRead{"textPlusNumber", "+5", false, 5},
        TypedRead{"textNumberWithTail", "12abc", false, 0},
        TypedRead{"textNumberWithBlank", " 7", false, 0},
        TypedRead{"textDecimalFraction", "1.5", false, 0},
        TypedRead{"textAboveRange", "99999999999999999999", false, kMax},
        TypedRead{"textBelowRange", "-99999999999999999999", false, kMin},
        TypedRead{"textMin", "-9223372036854775808", false, kMin},
        TypedRead{"data", QByteArray("1"), false, 0},
        TypedRead{"date", QDateTime(QDate(2020, 1, 1), QTime(0, 0), QTimeZone::utc()), false, 0},
        TypedRead{"dictionary", Dictionary{{"a", 1}}, false, 0},
        TypedRead{"array", PropertyList::Array{1}, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserDefaultsTest, storedValuesComeBeforeRegisteredOnes) {
    UserDefaults& defaults = center->standard();
    defaults.registerDefaults({{"glassyStyle", true}, {"popupColumns", 4}});
    EXPECT_TRUE(defaults.boolean("glassyStyle"));
    EXPECT_EQ(defaults.integer("popupColumns"), 4);

    defaults.set("glassyStyle", false);
    EXPECT_FALSE(defaults.boolean("glassyStyle"));
    // Removing takes away the stored false and so uncovers the registered true; it does not hide
    // the key.
    defaults.removeObject("glassyStyle");
    EXPECT_TRUE(defaults.boolean("glassyStyle"));

    // A later registration adds and replaces, key by key.
    defaults.registerDefaults({{"popupColumns", 6}, {"popupShowsTitles", true}});
    EXPECT_EQ(defaults.integer("popupColumns"), 6);
    EXPECT_TRUE(defaults.boolean("glassyStyle"));
    EXPECT_TRUE(defaults.boolean("popupShowsTitles"));
}

TEST_F(UserDefaultsTest, registeredValuesAreNeverStoredAndBelongToOneObject) {
    auto suite = center->suite("com.pellora.shared");
    ASSERT_TRUE(suite);
    suite->registerDefaults({{"popupShowsMostUsed", true}});
    suite->set("panelTheme", "dark");

    // Synchronizing the center also writes what its suites have pending, which is why the load
    // below finds panelTheme.
    ASSERT_TRUE(center->synchronize());
    const auto stored = storage->load("com.pellora.shared");
    EXPECT_EQ(stored->count("popupShowsMostUsed"), 0u);
    EXPECT_EQ(stored->count("panelTheme"), 1u);
    EXPECT_FALSE(center->standard().object("popupShowsMostUsed"));
    // Another object over the same domain has its own registrations.
    UserDefaults other("com.pellora.shared", *storage, [] {});
    EXPECT_FALSE(other.object("popupShowsMostUsed"));
    EXPECT_EQ(other.string("panelTheme"), QStringLiteral("dark"));
}

TEST_F(UserDefaultsTest, setReplacesAndRemoveObjectRemoves) {
    UserDefaults& defaults = center->standard();
    defaults.set("panelTheme", "light");
    defaults.set("panelTheme", "dark");
    EXPECT_EQ(defaults.string("panelTheme"), QStringLiteral("dark"));
    // A new value may be of another kind. The text read does not convert the 3, so it gives
    // nothing where it gave "dark" before.
    defaults.set("panelTheme", 3);
    EXPECT_EQ(defaults.string("panelTheme"), std::nullopt);
    EXPECT_EQ(defaults.integer("panelTheme"), 3);
    defaults.removeObject("panelTheme");
    EXPECT_FALSE(defaults.object("panelTheme"));
    defaults.removeObject("neverSet");
    EXPECT_FALSE(defaults.object("neverSet"));
}

TEST_F(UserDefaultsTest, changeNoticeComesOnceAfterEveryWriteOnALaterTurn) {
    QSignalSpy spy(center.get(), &UserDefaultsCenter::didChange);
    auto suite = center->suite("com.pellora.shared");
    ASSERT_TRUE(suite);
    center->standard().set("a", 1);
    suite->set("b", 2);
    suite->removeObject("b");
    center->standard().removeObject("absent");
    // Four writes have been made, and the removal of a key that was never there counts as one of
    // them. Their notices wait on the main queue, so the spy has seen none yet.
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(dispatch.runMainQueue(), 4);
    EXPECT_EQ(spy.count(), 4);
    // Reads and registrations announce nothing.
    center->standard().registerDefaults({{"x", 1}});
    EXPECT_EQ(center->standard().integer("x"), 1);
    EXPECT_EQ(dispatch.runMainQueue(), 0);
    EXPECT_EQ(spy.count(), 4);
}

TEST_F(UserDefaultsTest, aNoticeStillPendingWhenTheCenterGoesIsDropped) {
    bool announced = false;
    QObject receiver;
    QObject::connect(center.get(), &UserDefaultsCenter::didChange, &receiver,
                     [&] { announced = true; });
    center->standard().set("a", 1);
    center.reset();
    // The notice queued by set() outlives the center, so running it now must not reach into the
    // destroyed object.
    dispatch.runMainQueue();
    EXPECT_FALSE(announced);
}

// Memory storage that counts its writes and can be made to fail them.
class CountingStorage : public MemoryDefaultsStorage {
public:
    using MemoryDefaultsStorage::store;
    // The using line keeps the other store() overloads visible, which this override would
    // otherwise hide from callers.
    bool store(const QString& domain, const Changes& changes) override {
        // Counted before the failure check, so a failed attempt is counted as well.
        ++writes;
        // When failing, the base class is not called and the memory stays as it was; the value
        // then exists nowhere but among the pending changes.
        return !failing && MemoryDefaultsStorage::store(domain, changes);
    }
    std::atomic<int> writes{0};
    std::atomic<bool> failing{false};
};

// The same wiring as UserDefaultsTest, but over storage that counts, so a test can tell setting,
// announcing and writing apart.
class UserDefaultsDeferredTest : public test::ContextTest {
protected:
    UserDefaultsDeferredTest() {
        auto owned = std::make_unique<CountingStorage>();
        storage = owned.get();
        center = std::make_unique<UserDefaultsCenter>(std::move(owned), dispatch, "com.example");
    }

    FakeDispatch dispatch;
    CountingStorage* storage;
    std::unique_ptr<UserDefaultsCenter> center;
};

TEST_F(UserDefaultsDeferredTest, valuesSetInOneTurnAreSeenAtOnceAndWrittenOnceInTheBackground) {
    UserDefaults& defaults = center->standard();
    for (int value = 1; value <= 5; ++value) {
        defaults.set("popupColumns", value);
        EXPECT_EQ(defaults.integer("popupColumns"), value);
    }
    defaults.set("panelTheme", "dark");
    // The reads in the loop were answered from pending changes; the storage itself has not been
    // touched.
    EXPECT_EQ(storage->writes, 0);
    EXPECT_TRUE(storage->load("com.example")->empty());

    // The later turn announces each change and starts one write for all of them.
    EXPECT_EQ(dispatch.runMainQueue(), 6);
    // The turn just run has only handed the write over as global work, so the count stays at 0
    // until that work is run too.
    EXPECT_EQ(storage->writes, 0);
    dispatch.runGlobalWork();
    EXPECT_EQ(storage->writes, 1);
    // Six sets to two keys end as two stored values: of the five popupColumns values, the last
    // one, 5, is written.
    EXPECT_TRUE(*storage->load("com.example") ==
                (Dictionary{{"popupColumns", 5}, {"panelTheme", "dark"}}));
    EXPECT_EQ(defaults.integer("popupColumns"), 5);

    // Nothing pending: nothing more to write.
    EXPECT_TRUE(center->synchronize());
    EXPECT_EQ(storage->writes, 1);
}

TEST_F(UserDefaultsDeferredTest, pendingValuesLieOverWhatAnotherProcessStored) {
    storage->replace("com.example", Dictionary{{"theirs", 1}, {"panelTheme", "light"}});
    UserDefaults& defaults = center->standard();
    defaults.set("panelTheme", "dark");
    defaults.removeObject("theirs");
    // Plays another process that writes between our changes and our own write. Merging goes key by
    // key: our removal of "theirs" beats its new 2, our "dark" beats its "x", and "later", which
    // we never touched, comes through.
    storage->replace("com.example", Dictionary{{"theirs", 2}, {"later", 3}, {"panelTheme", "x"}});
    EXPECT_EQ(defaults.string("panelTheme"), QStringLiteral("dark"));
    EXPECT_FALSE(defaults.object("theirs"));
    EXPECT_EQ(defaults.integer("later"), 3);
    ASSERT_TRUE(center->synchronize());
    EXPECT_TRUE(*storage->load("com.example") ==
                (Dictionary{{"later", 3}, {"panelTheme", "dark"}}));
}

TEST_F(UserDefaultsDeferredTest, aFailedWriteStaysPendingAndIsTriedAgain) {
    UserDefaults& defaults = center->standard();
    storage->failing = true;
    defaults.set("a", 1);
    dispatch.runMainQueue();
    dispatch.runGlobalWork();
    EXPECT_EQ(storage->writes, 1);
    EXPECT_EQ(defaults.integer("a"), 1);
    // synchronize() tries again at once and reports the failure. The value stays pending, so the
    // read above still gives 1 although nothing was stored.
    EXPECT_FALSE(center->synchronize());
    EXPECT_EQ(storage->writes, 2);

    // The next write takes it along.
    storage->failing = false;
    defaults.set("b", 2);
    dispatch.runMainQueue();
    dispatch.runGlobalWork();
    EXPECT_TRUE(*storage->load("com.example") == (Dictionary{{"a", 1}, {"b", 2}}));
    EXPECT_TRUE(center->synchronize());
    // Two failed attempts and one good one. The last synchronize() found nothing pending and wrote
    // nothing.
    EXPECT_EQ(storage->writes, 3);
}

// Uses the real dispatcher, so notices arrive through the Qt event loop and not through a queue
// that the test runs by hand.
TEST(UserDefaultsCenterOnTheEventLoop, writesOnAWorkerThreadAreAnnouncedOnTheMainThread) {
    QtDispatch dispatch;
    UserDefaultsCenter center(std::make_unique<MemoryDefaultsStorage>(), dispatch, "com.example");
    std::vector<QThread*> threads;
    QObject::connect(&center, &UserDefaultsCenter::didChange, &center,
                     [&] { threads.push_back(QThread::currentThread()); });
    std::thread worker([&] {
        center.standard().set("a", 1);
        center.standard().set("b", 2);
    });
    worker.join();
    // The main thread has done nothing but wait in join() since the writes, so its event loop has
    // had no chance to deliver a notice.
    EXPECT_TRUE(threads.empty());
    // qWaitFor processes events while it waits. It returns as soon as both notices are in, and the
    // five seconds are only the limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return threads.size() == 2; }, 5000));
    EXPECT_EQ(threads.at(0), QCoreApplication::instance()->thread());
    EXPECT_EQ(threads.at(1), QCoreApplication::instance()->thread());
}

struct SuiteName {
    const char* name;
    QString suite;
    bool usable;
};

void PrintTo(const SuiteName& name, std::ostream* out) {
    *out << name.name;
}

class UserDefaultsSuiteName : public UserDefaultsTest,
                              public ::testing::WithParamInterface<SuiteName> {};

// The name check and the opening have to agree: a name called usable opens under exactly that
// name, and a refused one gives a null suite.
TEST_P(UserDefaultsSuiteName, opensOnlyNamesThatCanNameAFile) {
    const SuiteName& name = GetParam();
    EXPECT_EQ(UserDefaultsCenter::isUsableDomainName(name.suite), name.usable);
    const auto suite = center->suite(name.suite);
    EXPECT_EQ(suite != nullptr, name.usable);
    if (suite) {
        EXPECT_EQ(suite->domain(), name.suite);
    }
}

// The limit is 200 bytes of UTF-8, not 200 characters: 200 times "a" passes and 201 times fails. A
// dot is refused at the start, which also rules out "." and "..", but is fine further in. Slashes
// and NUL are refused because a file name cannot hold them.
INSTANTIATE_TEST_SUITE_P(
    Names, UserDefaultsSuiteName,
    ::testing::Values(SuiteName{"shared", "com.pellora.shared", true},
                      SuiteName{"oneLetter", "a", true}, SuiteName{"innerDots", "x..y", true},
                      SuiteName{"blank", "with space", true},
                      SuiteName{"nonAscii", QStringLiteral("名前.設定"), true},
                      SuiteName{"longest", QString(200, QLatin1Char('a')), true},
                      SuiteName{"empty", "", false}, SuiteName{"slash", "/", false},
                      SuiteName{"path", "a/b", false},
                      SuiteName{"absolutePath", "/etc/passwd", false},
                      SuiteName{"nul", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false},
                      SuiteName{"dot", ".", false}, SuiteName{"dotDot", "..", false},
                      SuiteName{"parentPath", "../x", false}, SuiteName{"hidden", ".hidden", false},
                      SuiteName{"tooLong", QString(201, QLatin1Char('a')), false},
                      // 67 three-byte characters are 201 bytes.
                      SuiteName{"tooLongInUtf8", QString(67, QChar(0x540D)), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Sharing one object matters because registrations belong to the object: callers that ask for the
// same suite see each other's registered values.
TEST_F(UserDefaultsTest, aSuiteIsOneObjectForTheLifeOfTheCenter) {
    const auto first = center->suite("com.pellora.shared");
    const auto second = center->suite("com.pellora.shared");
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_NE(center->suite("com.pellora.other"), first);
}

TEST_F(UserDefaultsTest, aSuiteTheStorageCannotOpenIsNothingAndStandardStillWorks) {
    // The name itself is a usable one, so the null suite below comes from the storage and not from
    // the name check.
    storage->refuseOpening("com.pellora.shared");
    EXPECT_EQ(center->suite("com.pellora.shared"), nullptr);
    // Callers then keep the suite's keys in the standard domain.
    center->standard().set("panelTheme", "dark");
    EXPECT_EQ(center->standard().string("panelTheme"), QStringLiteral("dark"));
}

TEST_F(UserDefaultsTest, theSharedAccessorsGoThroughTheServiceContext) {
    // The context owns the center from here on and the fixture's own pointer is null, so the rest
    // goes through the returned reference.
    auto& installed = services.install<UserDefaultsCenter>(std::move(center));
    EXPECT_EQ(&UserDefaultsCenter::shared(), &installed);
    EXPECT_EQ(&UserDefaults::standard(), &installed.standard());
    EXPECT_EQ(UserDefaults::suite("com.pellora.shared"), installed.suite("com.pellora.shared"));
}

// The real storage, in the temporary home.
class UserDefaultsStorageTest : public test::ContextTest {
protected:
    // The tests on this fixture never run the fake queue. A value therefore reaches its file
    // through synchronize(), through the signal sent before quitting, or when the center is
    // destroyed, and not at some moment in between.
    UserDefaultsStorageTest() { services.install<Dispatch>(std::make_unique<FakeDispatch>()); }

    QString preferences() const {
        return home.configHome() + QStringLiteral("/Pellora/Preferences");
    }
    QString fileOf(const QString& domain) const {
        return preferences() + QLatin1Char('/') + domain + QStringLiteral(".plist");
    }
    // Reads the file directly, past any UserDefaults object, so it shows what is on disk and
    // leaves out pending changes.
    std::optional<PropertyList> storedFile(const QString& domain) const {
        return PropertyList::readFile(fileOf(domain));
    }
    // QDir::Files lists regular files only. The test with a named pipe therefore makes its own
    // listing.
    QStringList asideFiles(const QString& domain) const {
        return QDir(preferences())
            .entryList({domain + QStringLiteral(".plist.unreadable-*")}, QDir::Files);
    }
};

TEST_F(UserDefaultsStorageTest, theStandardDomainIsNamedAfterTheBundleIdentifier) {
    services.install<MainBundle>(std::make_unique<MainBundle>(
        Bundle("/x/Agent.app", Dictionary{{"CFBundleIdentifier", "com.pellora.agent.work"}})));
    EXPECT_EQ(UserDefaults::standard().domain(), QStringLiteral("com.pellora.agent.work"));
    UserDefaults::standard().set("didPromptAccessibility", true);
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    ASSERT_TRUE(storedFile("com.pellora.agent.work"));
    EXPECT_TRUE(storedFile("com.pellora.agent.work")->value("didPromptAccessibility"));
}

TEST_F(UserDefaultsStorageTest, withoutAUsableBundleIdentifierTheDomainIsTheFixedName) {
    // The second identifier is present but breaks the rules for domain names, so it is treated
    // like a missing one instead of leading out of the folder.
    for (const Dictionary& info :
         {Dictionary{}, Dictionary{{"CFBundleIdentifier", "../../escape"}}}) {
        // Each round has its own home and context, so nothing carries over from the round before.
        // The context is declared second and so goes first, while its home still exists.
        test::TemporaryHome innerHome;
        ScopedServiceContext inner;
        inner.install<Dispatch>(std::make_unique<FakeDispatch>());
        inner.install<MainBundle>(std::make_unique<MainBundle>(Bundle("/x/Bare", info)));
        EXPECT_EQ(UserDefaults::standard().domain(), UserDefaultsCenter::unbundledDomainName());
    }
    // A bare test executable has no identifier either.
    EXPECT_EQ(UserDefaults::standard().domain(), QStringLiteral("pellora.unbundled"));
}

TEST_F(UserDefaultsStorageTest, eachDomainIsOnePrivateXmlFile) {
    const auto suite = UserDefaults::suite("com.pellora.shared");
    ASSERT_TRUE(suite);
    suite->set("panelTheme", "dark");
    suite->set("popupColumns", 5);
    ASSERT_TRUE(suite->synchronize());

    // Folders, file and lock are all closed to other users. The lock is a separate file beside the
    // property list and is still there after the write.
    EXPECT_EQ(modeOf(home.configHome() + QStringLiteral("/Pellora")), 0700);
    EXPECT_EQ(modeOf(preferences()), 0700);
    EXPECT_EQ(modeOf(fileOf("com.pellora.shared")), 0600);
    EXPECT_EQ(modeOf(fileOf("com.pellora.shared") + QStringLiteral(".lock")), 0600);
    EXPECT_TRUE(contentsOf(fileOf("com.pellora.shared")).startsWith("<?xml"));
    const auto stored = storedFile("com.pellora.shared");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(*stored == PropertyList(Dictionary{{"panelTheme", "dark"}, {"popupColumns", 5}}));
}

TEST_F(UserDefaultsStorageTest, anExistingWiderFileIsReplacedByAPrivateOne) {
    QDir().mkpath(preferences());
    writeFile(fileOf("com.pellora.shared"), *PropertyList(Dictionary{{"a", 1}}).toXml());
    // This makes the mode 0604. The write must not take that mode over from the old file, yet must
    // keep the old key "a" that the file holds.
    QFile::setPermissions(fileOf("com.pellora.shared"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    UserDefaults::suite("com.pellora.shared")->set("b", 2);
    ASSERT_TRUE(UserDefaults::suite("com.pellora.shared")->synchronize());
    EXPECT_EQ(modeOf(fileOf("com.pellora.shared")), 0600);
    EXPECT_TRUE(*storedFile("com.pellora.shared") == PropertyList(Dictionary{{"a", 1}, {"b", 2}}));
}

TEST_F(UserDefaultsStorageTest, withoutXdgConfigHomeTheFolderIsUnderDotConfig) {
    qunsetenv("XDG_CONFIG_HOME");
    UserDefaults::standard().set("k", "v");
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    EXPECT_TRUE(QFile::exists(
        home.home() + QStringLiteral("/.config/Pellora/Preferences/pellora.unbundled.plist")));
}

TEST_F(UserDefaultsStorageTest, registeredValuesNeverReachTheFile) {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.registerDefaults({{"glassyStyle", true}});
    defaults.set("panelTheme", "light");
    EXPECT_TRUE(defaults.boolean("glassyStyle"));
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(storedFile("pellora.unbundled")->value("glassyStyle"), nullptr);
}

TEST_F(UserDefaultsStorageTest, aValueXmlCannotCarryIsNotStoredAndTheRestStays) {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.set("panelTheme", "light");
    ASSERT_TRUE(defaults.synchronize());
    const QByteArray before = contentsOf(fileOf("pellora.unbundled"));
    // XML 1.0 has no way to carry U+0001 or U+0002, not even escaped. The second case hides one in
    // a nested key, so a check of top-level text alone would miss it.
    defaults.set("panelTheme", QStringLiteral("bad\x01text"));
    defaults.set("other", Dictionary{{QStringLiteral("key\x02"), 1}});
    // Succeeds because the refused values are not kept as pending: nothing is left to write, the
    // file stays the same byte for byte, and reads give the earlier "light". Had they stayed
    // pending, they would block the good values set later.
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(contentsOf(fileOf("pellora.unbundled")), before);
    EXPECT_EQ(defaults.string("panelTheme"), QStringLiteral("light"));
    EXPECT_FALSE(defaults.object("other"));
}

TEST_F(UserDefaultsStorageTest, aSuiteWhoseFolderCannotBeMadeIsNothing) {
    // A file where the folder should be.
    writeFile(home.configHome() + QStringLiteral("/Pellora"), "not a folder");
    EXPECT_EQ(UserDefaults::suite("com.pellora.shared"), nullptr);
    // Asks the storage without a center in between. Opening and storing report the failure, while
    // loading still gives a dictionary, an empty one.
    PropertyListDefaultsStorage storage(preferences());
    EXPECT_FALSE(storage.open("com.pellora.shared"));
    EXPECT_FALSE(storage.store("com.pellora.shared", "k", PropertyList(1)));
    EXPECT_TRUE(storage.load("com.pellora.shared")->empty());
}

TEST_F(UserDefaultsStorageTest, storageRefusesDomainNamesThatLeaveTheFolder) {
    // The storage checks names itself and does not rely on the center having done so.
    PropertyListDefaultsStorage storage(preferences());
    EXPECT_FALSE(storage.open("../escape"));
    EXPECT_FALSE(storage.store("../escape", "k", PropertyList(1)));
    // From the Preferences folder, "../escape" would land one level up, so this is where a file
    // that got out would be found.
    EXPECT_FALSE(QFile::exists(home.configHome() + QStringLiteral("/Pellora/escape.plist")));
}

struct Unreadable {
    const char* name;
    QByteArray contents;
};

void PrintTo(const Unreadable& file, std::ostream* out) {
    *out << file.name;
}

class UserDefaultsUnreadableFile : public UserDefaultsStorageTest,
                                   public ::testing::WithParamInterface<Unreadable> {};

TEST_P(UserDefaultsUnreadableFile, readsAsEmptyAndIsMovedAsideBeforeAWrite) {
    const QString path = fileOf("com.pellora.shared");
    QDir().mkpath(preferences());
    writeFile(path, GetParam().contents);
    // Sets the mode to 0644, so that the check for 0600 further down shows that moving the file
    // aside also narrows its mode.
    QFile::setPermissions(
        path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    const auto suite = UserDefaults::suite("com.pellora.shared");
    ASSERT_TRUE(suite);
    EXPECT_FALSE(suite->object("panelTheme"));
    EXPECT_EQ(suite->integer("popupColumns"), 0);
    // Reading leaves the file where it is.
    EXPECT_EQ(contentsOf(path), GetParam().contents);
    EXPECT_TRUE(asideFiles("com.pellora.shared").isEmpty());

    // Setting the value leaves the old file in place; it is the write in synchronize() that moves
    // it aside and puts a new file in its stead.
    suite->set("panelTheme", "dark");
    ASSERT_TRUE(suite->synchronize());
    const QStringList aside = asideFiles("com.pellora.shared");
    ASSERT_EQ(aside.size(), 1);
    const QString asidePath = preferences() + QLatin1Char('/') + aside.at(0);
    EXPECT_EQ(contentsOf(asidePath), GetParam().contents);
    EXPECT_EQ(modeOf(asidePath), 0600);
    EXPECT_TRUE(*storedFile("com.pellora.shared") ==
                PropertyList(Dictionary{{"panelTheme", "dark"}}));
    EXPECT_EQ(suite->string("panelTheme"), QStringLiteral("dark"));

    // The next write finds a readable file and moves nothing more.
    suite->set("popupColumns", 3);
    ASSERT_TRUE(suite->synchronize());
    EXPECT_EQ(asideFiles("com.pellora.shared").size(), 1);
}

// Three contents do not parse: plain text, nothing at all, and XML cut off after 120 bytes. The
// last two are sound property lists, but their root is an array or a text and so holds no keys.
INSTANTIATE_TEST_SUITE_P(
    Files, UserDefaultsUnreadableFile,
    ::testing::Values(Unreadable{"garbage", "this is not a property list"}, Unreadable{"empty", ""},
                      Unreadable{"truncated", PropertyList(Dictionary{{"panelTheme", "light"},
                                                                      {"popupColumns", 4}})
                                                  .toXml()
                                                  ->left(120)},
                      Unreadable{"arrayRoot", *PropertyList(PropertyList::Array{1, 2}).toXml()},
                      Unreadable{"textRoot", *PropertyList("light").toXml()}),
    [](const auto& info) { return std::string(info.param.name); });

// Failing to read is not the same as failing to parse. After an I/O error, too many open files or
// a denied access, the contents may be perfectly good, so the file must neither be moved aside nor
// replaced.
TEST_F(UserDefaultsStorageTest, aFileThatCannotBeReadNowIsNeitherSetAsideNorWrittenOver) {
    const QString path = fileOf("com.pellora.shared");
    const QByteArray stored = *PropertyList(Dictionary{{"panelTheme", "light"}}).toXml();
    for (const int error : {EIO, EMFILE, EACCES}) {
        SCOPED_TRACE(std::strerror(error));
        // Each round starts with a fresh folder, so that the file and the aside listing owe
        // nothing to the error tried before.
        QDir(preferences()).removeRecursively();
        QDir().mkpath(preferences());
        writeFile(path, stored);
        // Held in an optional so that reset() can lift the failures in mid-round, while the same
        // center and its pending value live on.
        std::optional<test::ScopedFileFailures> failing;
        failing.emplace("/com.pellora.shared.plist", error, 0);
        // A storage of its own, which has not read the file yet.
        FakeDispatch dispatch;
        UserDefaultsCenter center(std::make_unique<PropertyListDefaultsStorage>(preferences()),
                                  dispatch, QStringLiteral("pellora.unbundled"));
        const auto suite = center.suite(QStringLiteral("com.pellora.shared"));
        ASSERT_TRUE(suite);
        EXPECT_FALSE(suite->object("panelTheme"));
        suite->set("popupColumns", 3);
        // What the file holds is unknown at this point, and writing popupColumns alone would lose
        // panelTheme. The write is refused, and the 3 stays pending and readable.
        EXPECT_FALSE(suite->synchronize());
        EXPECT_EQ(contentsOf(path), stored);
        EXPECT_TRUE(asideFiles("com.pellora.shared").isEmpty());
        EXPECT_EQ(suite->integer("popupColumns"), 3);

        // Tried again once the file can be read: what it held stays.
        failing.reset();
        EXPECT_EQ(suite->string("panelTheme"), QStringLiteral("light"));
        ASSERT_TRUE(suite->synchronize());
        EXPECT_TRUE(*storedFile("com.pellora.shared") ==
                    PropertyList(Dictionary{{"panelTheme", "light"}, {"popupColumns", 3}}));
        EXPECT_TRUE(asideFiles("com.pellora.shared").isEmpty());
    }
}

TEST_F(UserDefaultsStorageTest, anUnreadableFileIsSetAsideWhereNoRenameCanRefuseToReplace) {
    QDir().mkpath(preferences());
    const QString path = fileOf("com.pellora.shared");
    writeFile(path, "this is not a property list");
    // On Linux, renameat2 answers EINVAL when the file system does not support a rename that
    // refuses to replace. Setting the file aside has to work without that help.
    test::ScopedFileFailures fileSystem({}, 0, EINVAL);

    const auto suite = UserDefaults::suite("com.pellora.shared");
    ASSERT_TRUE(suite);
    // The first round moves the bad file aside and writes a good one. The second finds the good
    // one, so there is still a single aside file at the end.
    for (int columns = 1; columns <= 2; ++columns) {
        suite->set("popupColumns", columns);
        ASSERT_TRUE(suite->synchronize());
        EXPECT_TRUE(*storedFile("com.pellora.shared") ==
                    PropertyList(Dictionary{{"popupColumns", columns}}));
    }
    const QStringList aside = asideFiles("com.pellora.shared");
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(contentsOf(preferences() + QLatin1Char('/') + aside.first()),
              "this is not a property list");
}

TEST_F(UserDefaultsStorageTest, twoUnreadableFilesInOneSecondAreBothKept) {
    const QString path = fileOf("d");
    PropertyListDefaultsStorage storage(preferences());
    ASSERT_TRUE(storage.open("d"));
    // Written behind the storage's back both times, so each store() meets a new unreadable file.
    // The two moves follow so closely that names made from the time in seconds alone would
    // collide, and one file would be lost.
    writeFile(path, "first");
    ASSERT_TRUE(storage.store("d", "k", PropertyList(1)));
    writeFile(path, "second");
    ASSERT_TRUE(storage.store("d", "k", PropertyList(2)));
    QStringList aside = asideFiles("d");
    ASSERT_EQ(aside.size(), 2);
    QStringList contents;
    for (const QString& name : aside) {
        contents << QString::fromUtf8(contentsOf(preferences() + QLatin1Char('/') + name));
    }
    // Sorted so that the comparison does not depend on the order in which the aside files are
    // listed.
    contents.sort();
    EXPECT_EQ(contents, (QStringList{"first", "second"}));
}

TEST_F(UserDefaultsStorageTest, anotherStorageOnTheSameFolderSeesEachChange) {
    PropertyListDefaultsStorage writer(preferences());
    PropertyListDefaultsStorage reader(preferences());
    EXPECT_TRUE(reader.load("com.pellora.shared")->empty());

    ASSERT_TRUE(writer.store("com.pellora.shared", "panelTheme", PropertyList("dark")));
    EXPECT_EQ(reader.load("com.pellora.shared")->at("panelTheme"), PropertyList("dark"));
    // Unchanged on disk: the same parsed values.
    EXPECT_EQ(reader.load("com.pellora.shared"), reader.load("com.pellora.shared"));

    ASSERT_TRUE(writer.store("com.pellora.shared", "panelTheme", PropertyList("none")));
    EXPECT_EQ(reader.load("com.pellora.shared")->at("panelTheme"), PropertyList("none"));
    // Storing no value removes the key.
    ASSERT_TRUE(writer.store("com.pellora.shared", "panelTheme", std::nullopt));
    EXPECT_EQ(reader.load("com.pellora.shared")->count("panelTheme"), 0u);

    // A write by another program keeps the keys the reader's own write would otherwise lose.
    writeFile(fileOf("com.pellora.shared"), *PropertyList(Dictionary{{"byHand", 1}}).toXml());
    // The reader last loaded a file without byHand. Its store() has to read the file again and
    // change just its own key, or the value written by hand would be gone.
    ASSERT_TRUE(reader.store("com.pellora.shared", "popupColumns", PropertyList(2)));
    EXPECT_TRUE(*storedFile("com.pellora.shared") ==
                PropertyList(Dictionary{{"byHand", 1}, {"popupColumns", 2}}));
    EXPECT_EQ(writer.load("com.pellora.shared")->size(), 2u);
}

TEST_F(UserDefaultsStorageTest, readsFromWorkerThreadsWhileTheMainThreadWrites) {
    const auto suite = UserDefaults::suite("com.pellora.shared");
    ASSERT_TRUE(suite);
    // Both keys are set before a reader starts, so no reader may ever find one missing, and
    // popupColumns can hold nothing outside 0 to 50.
    suite->set("popupColumns", 0);
    suite->set("panelTheme", "dark");
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            // Mismatches are counted here and checked once after the threads have ended.
            while (!done) {
                const std::int64_t value = suite->integer("popupColumns");
                if (value < 0 || value > 50 ||
                    suite->string("panelTheme") != QStringLiteral("dark")) {
                    ++wrong;
                }
            }
        });
    }
    for (int i = 1; i <= 50; ++i) {
        suite->set("popupColumns", i);
    }
    // Has to come before the joins, since the readers loop until they see it.
    done = true;
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(suite->integer("popupColumns"), 50);
}

TEST_F(UserDefaultsStorageTest, twoProcessesWritingOtherKeysOfOneSuiteBothKeepTheirs) {
    const QString writer = QStringLiteral(PELLORA_TEST_PROGRAMS_DIR "/defaults-writer");
    const QString count = QStringLiteral("150");
    QProcess first;
    QProcess second;
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    // The arguments are domain, key, text and count. The value left at the end joins the last two,
    // as in "first-150".
    first.start(writer, {"com.pellora.shared", "popupColumns", "first", count});
    second.start(writer, {"com.pellora.shared", "popupMaxRows", "second", count});
    // Both children are running before either is waited for, so their writes can overlap. The keys
    // differ but the file is the same: a process that merged into an outdated copy would wipe out
    // the other's key.
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(second.waitForStarted());
    // Bounds for a child that hangs, not a measure of speed.
    ASSERT_TRUE(first.waitForFinished(120000));
    ASSERT_TRUE(second.waitForFinished(120000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    const auto suite = UserDefaults::suite("com.pellora.shared");
    ASSERT_TRUE(suite);
    EXPECT_EQ(suite->string("popupColumns"), QStringLiteral("first-150"));
    EXPECT_EQ(suite->string("popupMaxRows"), QStringLiteral("second-150"));
    EXPECT_TRUE(asideFiles("com.pellora.shared").isEmpty());
}

TEST_F(UserDefaultsStorageTest, aReadAfterAnotherProcessWroteSeesItsValue) {
    const auto suite = UserDefaults::suite("com.pellora.shared");
    ASSERT_TRUE(suite);
    suite->set("popupColumns", 3);
    // Both keys read once, so the values in hand are those of the file before the child.
    EXPECT_EQ(suite->integer("popupColumns"), 3);
    EXPECT_FALSE(suite->object("popupMaxRows"));

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral(PELLORA_TEST_PROGRAMS_DIR "/defaults-writer"),
                {"com.pellora.shared", "popupMaxRows", "child", "1"});
    // A bound for a child that hangs, not a measure of speed.
    ASSERT_TRUE(child.waitForFinished(120000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0);

    EXPECT_EQ(suite->string("popupMaxRows"), QStringLiteral("child-1"));
    // This 3 has not been written yet. The child stored a file without it, and the read lays it
    // over what the child left.
    EXPECT_EQ(suite->integer("popupColumns"), 3);
    // This process's next write keeps the child's value.
    suite->set("popupColumns", 4);
    ASSERT_TRUE(suite->synchronize());
    EXPECT_TRUE(*storedFile("com.pellora.shared") ==
                PropertyList(Dictionary{{"popupColumns", 4}, {"popupMaxRows", "child-1"}}));
}

TEST_F(UserDefaultsStorageTest, anotherProcessSeesADeferredValueOnceItIsSynchronized) {
    const auto suite = UserDefaults::suite("com.pellora.shared");
    ASSERT_TRUE(suite);
    // Starts a fresh process for each call, so the answer comes from the file and not from
    // anything this process holds in memory.
    auto readInAnotherProcess = [] {
        QProcess child;
        child.start(QStringLiteral(PELLORA_TEST_PROGRAMS_DIR "/defaults-reader"),
                    {"com.pellora.shared", "panelTheme"});
        // A bound for a child that hangs, not a measure of speed.
        EXPECT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitCode(), 0);
        return child.readAllStandardOutput().trimmed();
    };
    suite->set("panelTheme", "dark");
    // The reader's answer for a key it does not find: the value is still pending, and pending
    // values are visible in this process only.
    EXPECT_EQ(readInAnotherProcess(), "(none)");
    ASSERT_TRUE(suite->synchronize());
    EXPECT_EQ(readInAnotherProcess(), "dark");
}

TEST_F(UserDefaultsStorageTest, anotherProcessesKeysSurviveADeferredWrite) {
    const auto suite = UserDefaults::suite("com.pellora.shared");
    ASSERT_TRUE(suite);
    suite->set("popupColumns", 4);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral(PELLORA_TEST_PROGRAMS_DIR "/defaults-writer"),
                {"com.pellora.shared", "popupMaxRows", "child", "1"});
    // A bound for a child that hangs, not a measure of speed.
    ASSERT_TRUE(child.waitForFinished(120000));
    ASSERT_EQ(child.exitCode(), 0);
    // The child's write holds the child's key alone, since our 4 is still pending here. The
    // synchronize() below must add it to the child's file, not replace that file.
    EXPECT_EQ(storedFile("com.pellora.shared")->value("popupColumns"), nullptr);

    ASSERT_TRUE(suite->synchronize());
    EXPECT_TRUE(*storedFile("com.pellora.shared") ==
                PropertyList(Dictionary{{"popupColumns", 4}, {"popupMaxRows", "child-1"}}));
}

TEST_F(UserDefaultsStorageTest, pendingValuesAreWrittenWhenTheCenterGoesAndBeforeQuitting) {
    {
        // A context of its own but in the same home, so its center writes to the same file as the
        // outer one. Leaving the block destroys that center while the value is still pending, with
        // no synchronize() called.
        ScopedServiceContext inner;
        inner.install<Dispatch>(std::make_unique<FakeDispatch>());
        UserDefaults::standard().set("k", "written when the center went");
    }
    EXPECT_EQ(storedFile("pellora.unbundled")->value("k")->toString(),
              QStringLiteral("written when the center went"));

    // Goes to the outer context's center. The file keeps the earlier text until the signal below
    // is sent.
    UserDefaults::standard().set("k", "written before quitting");
    EXPECT_EQ(storedFile("pellora.unbundled")->value("k")->toString(),
              QStringLiteral("written when the center went"));
    // As QCoreApplication::exec() does on its way out, without ending the test's event loop.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    EXPECT_EQ(storedFile("pellora.unbundled")->value("k")->toString(),
              QStringLiteral("written before quitting"));
}

TEST_F(UserDefaultsStorageTest, aNamedPipeInPlaceOfTheFileIsMovedAsideAtTheFirstWrite) {
    QDir().mkpath(preferences());
    const QString path = fileOf("com.pellora.shared");
    // Opening a pipe for reading normally waits for a writer, so the file has to be opened without
    // blocking and recognized as something other than a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    // Nothing writes to the pipe: any blocking open or read would hang here.
    const auto suite = UserDefaults::suite("com.pellora.shared");
    ASSERT_TRUE(suite);
    EXPECT_FALSE(suite->object("panelTheme"));
    suite->set("panelTheme", "dark");
    ASSERT_TRUE(suite->synchronize());

    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_TRUE(*storedFile("com.pellora.shared") ==
                PropertyList(Dictionary{{"panelTheme", "dark"}}));
    // QDir::System is the filter that lists pipes; asideFiles() would report none here.
    const QStringList aside =
        QDir(preferences())
            .entryList({QStringLiteral("com.pellora.shared.plist.unreadable-*")}, QDir::System);
    ASSERT_EQ(aside.size(), 1);
    struct stat info;
    ASSERT_EQ(
        ::lstat(QFile::encodeName(preferences() + QLatin1Char('/') + aside.first()).constData(),
                &info),
        0);
    // The pipe itself was renamed, not copied or deleted, so it is still a pipe under its new
    // name.
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A binary property list { "panelTheme": "a<U+0001>b", "popupColumns": "4" }: it parses, but
// its text cannot be written back as XML.
QByteArray binaryListWithAControlCharacter() {
    // The objects are appended one after another and the position of each is noted first, because
    // the table behind them lists those positions. The dictionary starts at 8, right after the
    // header, the keys at 13 and 24, the values at 37 and 41, and the table at 43. Adding or
    // resizing an object shifts the later ones without any number to correct.
    QByteArray bytes("bplist00");
    const int dictionary = bytes.size();
    bytes += QByteArray::fromHex(
        "d2"
        "01"
        "02"
        "03"
        "04");
    const int key1 = bytes.size();
    bytes +=
        "\x5a"
        "panelTheme";
    const int key2 = bytes.size();
    bytes +=
        "\x5c"
        "popupColumns";
    const int value1 = bytes.size();
    bytes += QByteArray::fromHex(
        "53"
        "61"
        "01"
        "62");
    const int value2 = bytes.size();
    bytes += QByteArray::fromHex(
        "51"
        "34");
    const int offsets = bytes.size();
    for (int offset : {dictionary, key1, key2, value1, value2}) {
        // One byte per position is enough as long as the list stays this short; the trailer
        // declares that size.
        bytes += char(offset);
    }
    // Trailer: unused bytes, offset size 1, reference size 1, 5 objects, top object 0, table.
    bytes += QByteArray(6, '\0') + QByteArray::fromHex("0101");
    bytes += QByteArray::fromHex("0000000000000005") + QByteArray::fromHex("0000000000000000");
    bytes += QByteArray(7, '\0') + char(offsets);
    return bytes;
}

// If such a value were merged into the next write, the result could not be written as XML, and
// each later write would fail for the same reason. The file is set aside as a whole instead.
TEST_F(UserDefaultsStorageTest, aFileHoldingAValueXmlCannotCarryIsSetAsideNotAStopToWrites) {
    const QByteArray binary = binaryListWithAControlCharacter();
    const std::optional<PropertyList> parsed = PropertyList::parse(binary);
    // Makes sure the bytes do parse and hold both keys, so that what follows is due to the control
    // character and not to a malformed list.
    ASSERT_TRUE(parsed && parsed->value("popupColumns"));
    // Split in two because b is a hexadecimal digit: in one piece the escape would run on and be
    // read as 0x1b.
    ASSERT_EQ(parsed->value("panelTheme")->toString(), QStringLiteral("a\x01"
                                                                      "b"));
    QDir().mkpath(preferences());
    writeFile(fileOf("com.pellora.shared"), binary);

    const auto suite = UserDefaults::suite("com.pellora.shared");
    ASSERT_TRUE(suite);
    // Even the harmless key reads as absent: the file counts as unreadable as a whole, not value
    // by value.
    EXPECT_FALSE(suite->object("popupColumns"));
    // The second round shows that writing goes on normally from the new file and sets nothing more
    // aside.
    for (int columns = 1; columns <= 2; ++columns) {
        suite->set("popupColumns", columns);
        EXPECT_TRUE(suite->synchronize());
        EXPECT_TRUE(*storedFile("com.pellora.shared") ==
                    PropertyList(Dictionary{{"popupColumns", columns}}));
    }
    const QStringList aside = asideFiles("com.pellora.shared");
    ASSERT_EQ(aside.size(), 1);
    // The original is kept byte for byte, so the values that were not taken over can still be
    // recovered from it.
    EXPECT_EQ(contentsOf(preferences() + QLatin1Char('/') + aside.first()), binary);
}

}  // namespace
}  // namespace pellora::platform
