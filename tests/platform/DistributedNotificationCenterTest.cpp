/*
 * Holds two implementations of a notice center, one over D-Bus and one in memory, to the same
 * promises, then tests what belongs to one of them alone. The parameterized tests ask Processes
 * for centers by index, register observers on one, post from the same or another, and call
 * settle() before they look at what arrived. Over D-Bus settle() spins the event loop until marker
 * notices have crossed the bus; in memory it drains a queue. The tests after that use a helper
 * program, raw D-Bus messages and other threads, and the last group inspects the in-memory bus
 * directly.
 */
#include "platform/DistributedNotificationCenter.h"

#include "fakes/FakeDistributedNotificationCenter.h"
#include "platform/linux/DBusDistributedNotificationCenter.h"
#include "support/TestContext.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace pellora {

namespace test {
// googletest finds this through argument-dependent lookup, so it stands in namespace test and not
// in the anonymous one below. A failed comparison then prints a posting as "(n, o)" rather than as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const DistributedPosting& posting) {
    return out << '(' << posting.name.toStdString() << ", " << posting.object.toStdString() << ')';
}
}  // namespace test

namespace {

using platform::DBusDistributedNotificationCenter;
using platform::DistributedNotificationCenter;
using test::DistributedPosting;
using test::FakeDistributedNotificationBus;
using test::FakeDistributedNotificationCenter;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A bound for a bus that never answers; no test depends on how fast it answers.
constexpr int kPatienceMs = 30000;

const QString kNoticePoster = QStringLiteral(PELLORA_TEST_PROGRAMS_DIR "/notice-poster");

// Collects what one observer was handed.
struct Recorder {
    // Kept in order of arrival, so comparing with an expected list checks order and duplicates as
    // well as content.
    std::vector<DistributedPosting> received;
    // The returned function holds the address of this recorder. The recorder must stay where it
    // is, and stay alive, for as long as a notice may still be delivered to it.
    DistributedNotificationCenter::Observer observer() {
        return [this](const QString& name, const QString& object) {
            received.push_back({name, object});
        };
    }
};

// Several processes on one session bus, real or simulated.
class Processes {
public:
    virtual ~Processes() = default;
    // Indices start at 0. Asking for one that does not exist yet creates it together with the
    // lower ones, so a first call with 2 makes three processes.
    virtual DistributedNotificationCenter& process(int index) = 0;
    // Returns once every notice posted so far has reached every observer.
    virtual bool settle() = 0;
};

// Each process is a center over a connection of its own to the test session's bus, so each is
// a separate peer on the bus, as separate programs are.
class DBusProcesses : public Processes {
public:
    // The centers go before their connections are dropped by name, because Qt keeps a connection
    // open while a QDBusConnection object still refers to it.
    ~DBusProcesses() override {
        processes_.clear();
        for (const QString& name : connectionNames_) {
            QDBusConnection::disconnectFromBus(name);
        }
    }

    DistributedNotificationCenter& process(int index) override {
        // The cast keeps the comparison signed. With index -1 the loop adds nothing and at() below
        // throws; compared as unsigned, -1 would be a huge number and the loop would go on adding
        // connections.
        while (static_cast<int>(processes_.size()) <= index) {
            add();
        }
        // The reference stays valid when later calls grow the vector, because the vector holds
        // pointers and the centers themselves do not move. Tests rely on this when they keep one
        // center and then ask for another.
        return *processes_.at(index)->center;
    }

    // Every process posts a marker after what it posted before; the bus keeps each sender's
    // order towards each receiver, so once every marker is everywhere, so is everything else.
    bool settle() override {
        // The round number sets the markers of this call apart from earlier ones. With two
        // processes, the first call waits for "1:0" and "1:1" and the second for "2:0" and "2:1",
        // so markers left over from the first cannot satisfy it.
        ++round_;
        std::set<QString> expected;
        for (std::size_t i = 0; i < processes_.size(); ++i) {
            const QString marker = QStringLiteral("%1:%2").arg(round_).arg(i);
            expected.insert(marker);
            processes_[i]->center->post(kMarker, marker);
        }
        // Waiting runs the event loop, which is what lets the notices be delivered in this thread.
        // The result is false once kPatienceMs has passed, which is why callers assert on it.
        return QTest::qWaitFor(
            [&] {
                // A process must hold its own marker too, since a center hears its own posts.
                // Three processes therefore mean nine lookups before the wait can end.
                for (const auto& process : processes_) {
                    for (const QString& marker : expected) {
                        if (!process->markers.count(marker)) {
                            return false;
                        }
                    }
                }
                return true;
            },
            kPatienceMs);
    }

private:
    // A name that no test posts or observes, so markers do not show up in a test's recorder.
    static inline const QString kMarker = QStringLiteral("com.pellora.test.settled");

    // Allocated on its own because the marker observer keeps its address; stored by value in the
    // vector, it would move when the vector grows.
    struct Process {
        std::unique_ptr<DBusDistributedNotificationCenter> center;
        // Grows over the rounds and is not cleared, as markers differ from round to round.
        std::set<QString> markers;
    };

    void add() {
        // Static, so the number keeps rising from test to test within one run. Qt looks
        // connections up by name and would hand back an existing one for a repeated name, and then
        // two processes would be a single peer on the bus.
        static int counter = 0;
        const QString name = QStringLiteral("pellora-test-process-%1").arg(++counter);
        connectionNames_.push_back(name);
        auto process = std::make_unique<Process>();
        process->center = std::make_unique<DBusDistributedNotificationCenter>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, name));
        Process* raw = process.get();
        // Expected rather than asserted: an assertion would return before the process is stored,
        // and the loop in process() would then not reach its end. The captured pointer stays right
        // after the move below, because moving a unique_ptr does not move what it points to.
        EXPECT_TRUE(raw->center->addObserver(
            kMarker, std::nullopt,
            [raw](const QString&, const QString& object) { raw->markers.insert(object); }));
        processes_.push_back(std::move(process));
    }

    std::vector<std::unique_ptr<Process>> processes_;
    std::vector<QString> connectionNames_;
    int round_ = 0;
};

// Simulates the processes as centers that share one in-memory bus. Notices wait in that bus until
// settle() delivers them in the calling thread, so there is nothing to wait for and no way to time
// out.
class FakeProcesses : public Processes {
public:
    DistributedNotificationCenter& process(int index) override {
        while (static_cast<int>(processes_.size()) <= index) {
            processes_.push_back(std::make_unique<FakeDistributedNotificationCenter>(bus_));
        }
        return *processes_.at(index);
    }
    bool settle() override {
        // Delivery goes on until the queue is empty, including notices that observers post while
        // it runs, so one call is enough.
        bus_->deliver();
        return true;
    }

private:
    // Declared before the centers, so it exists before the first of them is made and is released
    // here after they are gone.
    std::shared_ptr<FakeDistributedNotificationBus> bus_ =
        std::make_shared<FakeDistributedNotificationBus>();
    std::vector<std::unique_ptr<FakeDistributedNotificationCenter>> processes_;
};

enum class Form { DBus, Fake };

// googletest picks this up by its name and argument type when it prints a parameter. formName()
// goes through it as well, so the texts must differ from each other and hold only characters
// allowed in a test name.
void PrintTo(Form form, std::ostream* out) {
    *out << (form == Form::DBus ? "DBus" : "Fake");
}

// Ends the test names with the form, as in
// "Forms/DistributedNotificationContract.EveryProcessObservingHearsThePost/DBus", so that one form
// can be picked with a filter.
std::string formName(const ::testing::TestParamInfo<Form>& info) {
    return ::testing::PrintToString(info.param);
}

// What every form of the center promises; the fake stands in for the D-Bus form in later tests.
class DistributedNotificationContract : public test::ContextTest,
                                        public ::testing::WithParamInterface<Form> {
protected:
    // Chooses the kind of processes but connects nothing yet; a center comes into being when a
    // test first asks for its index.
    DistributedNotificationContract() {
        if (GetParam() == Form::DBus) {
            processes = std::make_unique<DBusProcesses>();
        } else {
            processes = std::make_unique<FakeProcesses>();
        }
    }

    DistributedNotificationCenter& process(int index) { return processes->process(index); }

    std::unique_ptr<Processes> processes;
};

TEST_P(DistributedNotificationContract, AProcessHearsItsOwnPostsLaterNotWhilePosting) {
    Recorder recorder;
    ASSERT_TRUE(process(0).addObserver(QStringLiteral("n"), std::nullopt, recorder.observer()));

    process(0).post(QStringLiteral("n"), QStringLiteral("o"));
    // Neither the event loop nor the in-memory queue has run since the post, so a notice recorded
    // by now could only have been handed over from within post() itself.
    EXPECT_THAT(recorder.received, IsEmpty());

    ASSERT_TRUE(processes->settle());
    EXPECT_THAT(recorder.received, ElementsAre(DistributedPosting{"n", "o"}));
}

TEST_P(DistributedNotificationContract, ObserversFilterByNameAndExactObject) {
    struct Case {
        const char* label;
        QString name;
        // Without a value the observer takes notices with whatever object; with one, the object
        // must be equal to it, even when it is the empty text.
        std::optional<QString> object;
        std::vector<DistributedPosting> expected;
    };
    // The object "10" shows that "1" is matched whole and not as a prefix, and the lower-case "a"
    // shows that case counts. The last row observes a name that is not posted, so its recorder has
    // to stay empty.
    const std::vector<Case> cases = {
        {"any object", "A", std::nullopt, {{"A", "1"}, {"A", ""}, {"A", "10"}}},
        {"exact object", "A", QStringLiteral("1"), {{"A", "1"}}},
        {"empty object is text too", "A", QString(""), {{"A", ""}}},
        {"names are case-sensitive", "a", std::nullopt, {{"a", "1"}}},
        {"name nobody posts", "C", std::nullopt, {}},
    };
    // Sized once, before the observers are made: they hold the addresses of these elements, and
    // growing the vector afterwards would leave them dangling.
    std::vector<Recorder> recorders(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(
            process(0).addObserver(cases[i].name, cases[i].object, recorders[i].observer()));
    }

    // Five notices reach five observers. The first row keeps three of them in posting order, the
    // second keeps ("A", "1"), the third ("A", "") and the fourth ("a", "1"). Nobody observes "B",
    // so that notice vanishes without a trace.
    for (const auto& [name, object] : std::vector<std::pair<QString, QString>>{
             {"A", "1"}, {"A", ""}, {"A", "10"}, {"a", "1"}, {"B", "1"}}) {
        process(1).post(name, object);
    }
    ASSERT_TRUE(processes->settle());

    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(recorders[i].received, cases[i].expected) << cases[i].label;
    }
}

TEST_P(DistributedNotificationContract, TextsArriveUnchangedInPostingOrder) {
    // The texts share one name, so a single observer sees them and their order can be checked.
    // They cover characters beyond ASCII, markup and quotes, a long text, tabs and line breaks
    // with spaces at both ends, and an empty text, which must arrive and not be dropped.
    const std::vector<DistributedPosting> posted = {
        {"com.pellora.repaintTile", "5F2B7E0C-3A41-4C8E-9D6B-1E2F3A4B5C6D"},
        {"com.pellora.repaintTile", QString::fromUtf8("Grüße 😀 & <tags> \"quoted\"")},
        {"com.pellora.repaintTile", QString(4000, QLatin1Char('x'))},
        {"com.pellora.repaintTile", QStringLiteral(" spaced\tand\nbroken ")},
        {"com.pellora.repaintTile", ""},
    };
    Recorder recorder;
    ASSERT_TRUE(process(0).addObserver(QStringLiteral("com.pellora.repaintTile"), std::nullopt,
                                       recorder.observer()));

    for (const DistributedPosting& posting : posted) {
        process(1).post(posting.name, posting.object);
    }
    ASSERT_TRUE(processes->settle());

    EXPECT_EQ(recorder.received, posted);
}

TEST_P(DistributedNotificationContract, EveryProcessObservingHearsThePost) {
    Recorder first;
    Recorder second;
    ASSERT_TRUE(process(0).addObserver(QStringLiteral("n"), std::nullopt, first.observer()));
    ASSERT_TRUE(process(1).addObserver(QStringLiteral("n"), std::nullopt, second.observer()));

    // The poster is a third process that observes nothing itself. The two that do must each get
    // one copy, so delivery to the first does not use the notice up.
    process(2).post(QStringLiteral("n"), QStringLiteral("o"));
    ASSERT_TRUE(processes->settle());

    EXPECT_THAT(first.received, ElementsAre(DistributedPosting{"n", "o"}));
    EXPECT_THAT(second.received, ElementsAre(DistributedPosting{"n", "o"}));
}

TEST_P(DistributedNotificationContract, ObserversAreCalledInRegistrationOrder) {
    std::vector<int> calls;
    for (int i = 0; i < 3; ++i) {
        // The number is captured by value, so each observer reports its own place; the list of
        // calls is shared by reference.
        ASSERT_TRUE(process(0).addObserver(
            QStringLiteral("n"), std::nullopt,
            [&calls, i](const QString&, const QString&) { calls.push_back(i); }));
    }

    process(1).post(QStringLiteral("n"));
    ASSERT_TRUE(processes->settle());

    EXPECT_THAT(calls, ElementsAre(0, 1, 2));
}

TEST_P(DistributedNotificationContract, RemovedObserversAreNotCalledEvenWhenRemovedMidDelivery) {
    std::vector<QString> calls;
    auto& center = process(0);
    // Declared ahead of the observers because one of them reads the tokens when it is called. They
    // are filled in as addObserver() returns, and nothing is delivered before settle().
    std::optional<DistributedNotificationCenter::Token> self;
    std::optional<DistributedNotificationCenter::Token> later;
    const auto removed = center.addObserver(
        QStringLiteral("n"), std::nullopt,
        [&](const QString&, const QString& object) { calls.push_back("removed " + object); });
    self = center.addObserver(QStringLiteral("n"), std::nullopt,
                              [&](const QString&, const QString& object) {
                                  calls.push_back("self " + object);
                                  // The next line still reads this function's captures after its
                                  // own registration has been removed, so the center has to keep a
                                  // running observer alive until it returns.
                                  center.removeObserver(*self);
                                  center.removeObserver(*later);
                              });
    later = center.addObserver(
        QStringLiteral("n"), std::nullopt,
        [&](const QString&, const QString& object) { calls.push_back("later " + object); });
    ASSERT_TRUE(removed && self && later);
    center.removeObserver(*removed);

    // On notice "1", the first observer is already gone, the second records "self 1" and removes
    // itself and the third, and the third is skipped although its turn was still to come. Notice
    // "2" then finds nobody, which leaves "self 1" alone.
    process(1).post(QStringLiteral("n"), QStringLiteral("1"));
    process(1).post(QStringLiteral("n"), QStringLiteral("2"));
    ASSERT_TRUE(processes->settle());

    EXPECT_THAT(calls, ElementsAre("self 1"));
}

INSTANTIATE_TEST_SUITE_P(Forms, DistributedNotificationContract,
                         ::testing::Values(Form::DBus, Form::Fake), formName);

// --- The D-Bus form between real processes and without a bus.

class DBusDistributedNotificationCenterTest : public test::ContextTest {};

TEST_F(DBusDistributedNotificationCenterTest, AnotherProgramsPostsReachTheSharedCenter) {
    auto& center = DistributedNotificationCenter::shared();
    ASSERT_NE(dynamic_cast<DBusDistributedNotificationCenter*>(&center), nullptr);
    Recorder all;
    Recorder one;
    Recorder done;
    // Registered before the other program starts, because a D-Bus signal is not kept for someone
    // who begins to listen later.
    ASSERT_TRUE(center.addObserver(QStringLiteral("com.pellora.repaintTile"), std::nullopt,
                                   all.observer()));
    ASSERT_TRUE(center.addObserver(QStringLiteral("com.pellora.repaintTile"),
                                   QStringLiteral("group-2"), one.observer()));
    ASSERT_TRUE(center.addObserver(QStringLiteral("done"), std::nullopt, done.observer()));

    QProcess poster;
    // The arguments are pairs of name and object, four notices in all. "done" comes last, and
    // since the bus keeps a sender's order, its arrival means that the ones before it have been
    // delivered or filtered out.
    poster.start(kNoticePoster, {"com.pellora.repaintTile", "group-1", "com.pellora.repaintTile",
                                 "group-2", "other", "group-2", "done", ""});
    ASSERT_TRUE(poster.waitForStarted());
    // Both conditions are needed: the notice can arrive before the program has ended, and its exit
    // code means something only once it has.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !done.received.empty() && poster.state() == QProcess::NotRunning; },
        kPatienceMs));

    EXPECT_EQ(poster.exitCode(), 0) << poster.readAllStandardError().toStdString();
    EXPECT_THAT(all.received,
                ElementsAre(DistributedPosting{"com.pellora.repaintTile", "group-1"},
                            DistributedPosting{"com.pellora.repaintTile", "group-2"}));
    EXPECT_THAT(one.received,
                ElementsAre(DistributedPosting{"com.pellora.repaintTile", "group-2"}));
}

TEST_F(DBusDistributedNotificationCenterTest, AProgramWithoutABusPostsNothingAndObservesNothing) {
    // An existing but empty folder, so that a search for the bus socket there finds nothing. It
    // must outlive the program started below.
    QTemporaryDir emptyRuntime;
    ASSERT_TRUE(emptyRuntime.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("DBUS_STARTER_ADDRESS"));
    // No other way to a bus either: no display to start one for, no socket in the runtime folder.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), emptyRuntime.path());

    QProcess poster;
    poster.setProcessEnvironment(environment);
    poster.start(kNoticePoster, {"com.pellora.repaintTile", "group-1"});
    ASSERT_TRUE(poster.waitForFinished(kPatienceMs));

    // Checked before the code, as the exit code is not meaningful after a crash. Code 2 and the
    // text "no bus" are how the program reports that it found no bus.
    EXPECT_EQ(poster.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(poster.exitCode(), 2);
    EXPECT_EQ(poster.readAllStandardOutput().trimmed().toStdString(), "no bus");
}

TEST_F(DBusDistributedNotificationCenterTest, AConnectionThatIsNotConnectedActsAsNoBus) {
    const QString name = QStringLiteral("pellora-test-nowhere");
    {
        // Points at a socket below the test's own home folder that nobody listens on, so
        // connecting fails at once and Qt hands back an unconnected object under the given name.
        // The block makes that object and the center go away before the name is dropped below.
        const QDBusConnection nowhere = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=%1/no-bus-here").arg(home.root()), name);
        ASSERT_FALSE(nowhere.isConnected());
        DBusDistributedNotificationCenter center(nowhere);

        bool called = false;
        EXPECT_EQ(center.addObserver(QStringLiteral("n"), std::nullopt,
                                     [&](const QString&, const QString&) { called = true; }),
                  std::nullopt);
        center.post(QStringLiteral("n"), QStringLiteral("o"));
        // Gives a delivery that was queued by mistake the chance to happen before the flag is
        // read.
        QCoreApplication::processEvents();
        EXPECT_FALSE(called);
    }
    QDBusConnection::disconnectFromBus(name);
}

TEST_F(DBusDistributedNotificationCenterTest, DeliversOnTheMainThreadWhateverThreadPostsOrBuilds) {
    std::unique_ptr<DBusDistributedNotificationCenter> center;
    // The center is built on a thread that has ended before the first notice is posted. Had the
    // center stayed tied to that thread, its events would not be handled any more and the wait
    // below would run out.
    std::unique_ptr<QThread> builder(QThread::create([&] {
        center = std::make_unique<DBusDistributedNotificationCenter>(QDBusConnection::sessionBus());
    }));
    builder->start();
    ASSERT_TRUE(builder->wait());

    // Has no lock. That is sound only because observers run on the main thread, which is the very
    // promise tested here.
    std::vector<QThread*> threads;
    ASSERT_TRUE(center->addObserver(
        QStringLiteral("n"), std::nullopt,
        [&](const QString&, const QString&) { threads.push_back(QThread::currentThread()); }));
    std::unique_ptr<QThread> poster(
        QThread::create([&] { center->post(QStringLiteral("n"), QStringLiteral("o")); }));
    poster->start();
    // Blocks the main thread without running its event loop, so delivery cannot begin before
    // qWaitFor() below.
    ASSERT_TRUE(poster->wait());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !threads.empty(); }, kPatienceMs));

    EXPECT_THAT(threads, ElementsAre(QCoreApplication::instance()->thread()));
}

TEST_F(DBusDistributedNotificationCenterTest, IgnoresMalformedSignalsOnTheSameInterface) {
    DBusDistributedNotificationCenter center(QDBusConnection::sessionBus());
    Recorder recorder;
    ASSERT_TRUE(center.addObserver(QStringLiteral("n"), std::nullopt, recorder.observer()));

    // Makes a new message for each use, with the path, interface and member the center listens to,
    // so that nothing but the arguments is wrong.
    auto signal = [] {
        return QDBusMessage::createSignal(
            QString::fromLatin1(DBusDistributedNotificationCenter::kObjectPath),
            QString::fromLatin1(DBusDistributedNotificationCenter::kInterface),
            QString::fromLatin1(DBusDistributedNotificationCenter::kMember));
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The three messages carry two numbers, a name without an object, and nothing. The second uses
    // the observed name, so it would show up as a notice if a missing object were read as an empty
    // one.
    ASSERT_TRUE(bus.send(signal() << 42 << 7));
    ASSERT_TRUE(bus.send(signal() << QStringLiteral("n")));
    ASSERT_TRUE(bus.send(signal()));
    // Posted last over the same connection, so the bad messages have arrived by the time this one
    // does. A single recorded notice therefore proves that they were dropped and not just late.
    center.post(QStringLiteral("n"), QStringLiteral("well-formed"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.received.empty(); }, kPatienceMs));

    EXPECT_THAT(recorder.received, ElementsAre(DistributedPosting{"n", "well-formed"}));
}

// --- What only the fake offers its tests.

TEST(FakeDistributedNotificationCenter, RecordsPostsPerCenterAndOnTheBus) {
    FakeDistributedNotificationCenter editor;
    // Joins the bus that the first center made for itself, so both show up in one shared log while
    // each keeps a log of its own.
    FakeDistributedNotificationCenter agent(editor.bus());

    editor.post(QStringLiteral("com.pellora.repaintTile"), QStringLiteral("g1"));
    agent.post(QStringLiteral("other"));

    EXPECT_THAT(editor.posts(), ElementsAre(DistributedPosting{"com.pellora.repaintTile", "g1"}));
    EXPECT_THAT(agent.posts(), ElementsAre(DistributedPosting{"other", ""}));
    EXPECT_THAT(editor.bus()->posts(),
                ElementsAre(DistributedPosting{"com.pellora.repaintTile", "g1"},
                            DistributedPosting{"other", ""}));
    EXPECT_EQ(editor.bus()->pendingCount(), 2u);
    // Counts notices and not observer calls: nobody observes here, yet two are delivered. Delivery
    // empties the queue.
    EXPECT_EQ(editor.bus()->deliver(), 2u);
    EXPECT_EQ(editor.bus()->pendingCount(), 0u);
}

TEST(FakeDistributedNotificationCenter, ACenterWithoutABusPostsAndObservesNothing) {
    FakeDistributedNotificationCenter center(nullptr);

    EXPECT_EQ(center.addObserver(QStringLiteral("n"), std::nullopt, [](auto&&...) {}),
              std::nullopt);
    center.post(QStringLiteral("n"));

    EXPECT_THAT(center.posts(), IsEmpty());
    // The refused registration leaves nothing behind, just as the post above leaves no record in
    // the center's log.
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(FakeDistributedNotificationCenter, DeliverRunsUntilQuietAndSkipsDestroyedCenters) {
    auto bus = std::make_shared<FakeDistributedNotificationBus>();
    FakeDistributedNotificationCenter relay(bus);
    // Held by pointer so that an observer can destroy it in the middle of a delivery.
    auto leaving = std::make_unique<FakeDistributedNotificationCenter>(bus);
    Recorder relayed;
    bool leavingCalled = false;
    ASSERT_TRUE(relay.addObserver(QStringLiteral("ping"), std::nullopt,
                                  [&](const QString&, const QString& object) {
                                      // Destroys the second center while "ping" is being
                                      // delivered, before its own observer has had its turn, so
                                      // the bus must notice that it is gone.
                                      leaving.reset();
                                      relay.post(QStringLiteral("pong"), object);
                                  }));
    ASSERT_TRUE(relay.addObserver(QStringLiteral("pong"), std::nullopt, relayed.observer()));
    ASSERT_TRUE(
        leaving->addObserver(QStringLiteral("ping"), std::nullopt,
                             [&](const QString&, const QString&) { leavingCalled = true; }));

    relay.post(QStringLiteral("ping"), QStringLiteral("1"));

    // "ping" is the first notice and the "pong" posted from its observer the second. The same call
    // delivers both, hence the count of 2.
    EXPECT_EQ(bus->deliver(), 2u);
    EXPECT_THAT(relayed.received, ElementsAre(DistributedPosting{"pong", "1"}));
    EXPECT_FALSE(leavingCalled);
}

}  // namespace
}  // namespace pellora
