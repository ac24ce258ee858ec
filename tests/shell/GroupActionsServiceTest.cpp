/*
 * Drives the group actions over a real session bus and checks the replies, the signal, the
 * recorded workspace calls and the notices. The service sits on this process's shared session
 * connection and is called from a second, named connection, so both ends live in one process and a
 * reply arrives only while the event loop turns. Tests that need the service call serve() first:
 * it starts the service, then builds the store, and Work's id is put into the table rows only
 * afterwards. The command-line table runs the built program as a child that talks to this same
 * service. The last test has no service here and lets the program start one itself.
 */
#include "shell/GroupActionsService.h"

#include "shell/GroupActionsFixture.h"
#include "store/UuidText.h"
#include "support/QtPrinting.h"
#include "support/Waiting.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

namespace pellora {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The path is joined from adjacent literals at compile time, so the macro has to expand to a
// quoted string.
const QString kExecutable = QStringLiteral(PELLORA_BUNDLE_DIR "/Contents/MacOS/Pellora");
const QString kBusName = QString(GroupActionsService::busName);

// Counts the GroupsChanged signals that reach another connection.
class ChangeCounter : public QObject {
    Q_OBJECT
public:
    // It only grows. A test that needs a difference reads it before acting and compares
    // afterwards.
    int count = 0;
public Q_SLOTS:
    void changed() { ++count; }
};

// The test process serves the actions over the fakes; it calls them from a second connection
// of its own, as another program of the session would.
class GroupActionsServiceTest : public test::GroupActionsFixture {
protected:
    GroupActionsServiceTest() {
        GroupActionsService::registerDBusTypes();
        // Without a session bus the tests would only run into timeouts, so the missing connection
        // is reported here.
        EXPECT_TRUE(caller.isConnected());
        // The empty service name accepts the signal from any sender. Subscribing here, before a
        // test body starts the service, means that even the signals sent while the store is being
        // built are counted.
        caller.connect(QString(), QString(GroupActionsService::objectPath),
                       QString(GroupActionsService::interfaceName), QStringLiteral("GroupsChanged"),
                       &changes, SLOT(changed()));
    }
    // Qt keeps named connections in a registry, and connectToBus() hands back an existing one of
    // the same name. Dropping the name here gives the next test a new connection with no
    // subscriptions left over.
    ~GroupActionsServiceTest() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
    }

    // Serves, then builds the store with the groups.
    void serve() {
        // The service has to be in place before the store exists: start() returns null once
        // makeGroups() has run, as StartedAfterTheStoreItRefusesRatherThanReplaceItsRefresher
        // checks.
        service = GroupActionsService::start(services.context(), QDBusConnection::sessionBus());
        ASSERT_NE(service, nullptr);
        makeGroups();
    }

    // A call from the other connection, answered while the event loop turns.
    QDBusMessage call(const QString& method, const QVariantList& arguments) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(kBusName, QString(GroupActionsService::objectPath),
                                           QString(GroupActionsService::interfaceName), method);
        message.setArguments(arguments);
        // The call must not block. The service that answers lives in this same process, so a
        // blocking wait would stop the event loop that has to produce the reply. If the wait runs
        // out, reply() gives an invalid message, which rows() turns into an error row and the type
        // checks reject.
        QDBusPendingCall pending = caller.asyncCall(message);
        EXPECT_TRUE(test::waitUntil([&] { return pending.isFinished(); }));
        return pending.reply();
    }

    // Returns once what was sent on both connections so far has been delivered.
    void flushBus() {
        // Each isServiceRegistered() is a blocking round trip to the bus, and its reply follows
        // whatever was sent to that connection before it. The serving connection goes first so
        // that its signals have reached the bus; the caller's round trip then comes back behind
        // them. Handling one round may send more messages, hence the repetition.
        for (int round = 0; round < 3; ++round) {
            QDBusConnection::sessionBus().interface()->isServiceRegistered(kBusName);
            caller.interface()->isServiceRegistered(kBusName);
            // A received message reaches its slot as a posted event, so the round trip alone would
            // leave the counter unchanged.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // Asks the bus itself, so it sees an owner in any process and not just in this one. A failed
    // query reads as false.
    bool nameOwned() { return caller.interface()->isServiceRegistered(kBusName).value(); }

    // Gives the form the service accepts as an id. The same text in braces is refused, as the
    // tables below check.
    QString idText(const AppGroup& group) const { return uuidString(group.id); }

    // A connection with its own name gets its own unique bus address, so the service sees a sender
    // other than sessionBus().
    QDBusConnection caller =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("caller"));
    ChangeCounter changes;
    // Null until serve() has succeeded. It is a borrowed pointer, which the fixture does not
    // delete.
    GroupActionsService* service = nullptr;
};

// Flattens a reply into comparable rows, so Work becomes "Work 💼". An error or a reply without
// arguments becomes one "error: " row with the error's name, which keeps a failed call distinct
// from an empty list and shows the cause in the failed match.
QStringList rows(const QDBusMessage& reply) {
    QStringList list;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        list.append(QStringLiteral("error: ") + reply.errorName());
        return list;
    }
    // An array of structures arrives as an undecoded QDBusArgument, which has to be cast to the
    // list type. Taking the first argument is valid because the branch above has returned for
    // replies without one.
    const auto entities =
        qdbus_cast<QList<GroupEntity>>(reply.arguments().constFirst().value<QDBusArgument>());
    for (const GroupEntity& entity : entities) {
        list.append(entity.name + QLatin1Char(' ') + entity.emoji);
    }
    return list;
}

// --- who serves ---

TEST_F(GroupActionsServiceTest, TheMainProgramServesAndTellsOfEveryChange) {
    serve();
    EXPECT_TRUE(nameOwned());
    // The service stands in the services as their AppShortcutsRefresher. The cast makes both sides
    // pointers to that base, whose address may differ from that of the whole object.
    EXPECT_EQ(&services.get<AppShortcutsRefresher>(), static_cast<AppShortcutsRefresher*>(service));
    // Building the store signals too, and how often is left open here. The baseline is read after
    // the first of those signals has come.
    ASSERT_TRUE(test::waitUntil([&] { return changes.count > 0; }));
    const int before = changes.count;
    store().setGroups({network, work});
    ASSERT_TRUE(test::waitUntil([&] { return changes.count > before; }));
    // The wait above ends at the first new signal. Flushing gives a second one the chance to
    // arrive, so the equality below shows that one setGroups() sends one signal.
    flushBus();
    EXPECT_EQ(changes.count, before + 1);
    EXPECT_THAT(rows(call(QStringLiteral("ListGroups"), {})), ElementsAre("Network 🌐", "Work 💼"));
}

TEST_F(GroupActionsServiceTest, AnAgentOffersNothingAndTellsOfNoChange) {
    // This has to precede start(), which returns null under an agent's identifier.
    setBundleIdentifier(QStringLiteral("com.pellora.agent.6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    EXPECT_EQ(GroupActionsService::start(services.context(), QDBusConnection::sessionBus()),
              nullptr);
    makeGroups();
    store().setGroups({network});
    // An absent signal cannot be waited for. The round trips let any stray one arrive before the
    // count is compared with zero.
    flushBus();
    EXPECT_FALSE(nameOwned());
    EXPECT_EQ(
        QDBusConnection::sessionBus().objectRegisteredAt(QString(GroupActionsService::objectPath)),
        nullptr);
    EXPECT_EQ(dynamic_cast<GroupActionsService*>(&services.get<AppShortcutsRefresher>()), nullptr);
    EXPECT_EQ(changes.count, 0);
}

TEST_F(GroupActionsServiceTest, StartedAfterTheStoreItRefusesRatherThanReplaceItsRefresher) {
    makeGroups();
    // The address is taken before the attempt, so the comparison afterwards shows that the
    // services still hold the same object.
    AppShortcutsRefresher* refresher = &services.get<AppShortcutsRefresher>();
    EXPECT_EQ(GroupActionsService::start(services.context(), QDBusConnection::sessionBus()),
              nullptr);
    EXPECT_EQ(&services.get<AppShortcutsRefresher>(), refresher);
    EXPECT_FALSE(nameOwned());
}

// --- queries over the bus ---

TEST_F(GroupActionsServiceTest, QueriesTravelAsIdNameEmoji) {
    serve();
    const QDBusMessage all = call(QStringLiteral("ListGroups"), {});
    // An array of structures of three strings each. The cast below reads exactly this layout, so
    // the test stops here if it differs.
    ASSERT_EQ(all.signature(), QStringLiteral("a(sss)"));
    const auto entities =
        qdbus_cast<QList<GroupEntity>>(all.arguments().constFirst().value<QDBusArgument>());
    ASSERT_EQ(entities.size(), 3);
    EXPECT_EQ(entities[0], GroupEntity::from(work));

    // "wo" begins Work and also sits inside Network, while Creative lacks it. Work comes first
    // because the store holds it first.
    EXPECT_THAT(rows(call(QStringLiteral("FindGroups"), {QStringLiteral("wo")})),
                ElementsAre("Work 💼", "Network 🌐"));
    EXPECT_THAT(rows(call(QStringLiteral("FindGroups"), {QString()})), IsEmpty());
    // Malformed and unknown ids are dropped; either letter case is an id.
    const QStringList ids{QStringLiteral("bogus"), idText(network).toLower(),
                          uuidString(QUuid::createUuid()), work.id.toString(QUuid::WithBraces),
                          idText(creative)};
    // Five ids go in and two groups come out. Work is missing because its id came in braces, and
    // Creative precedes Network, although asked for last, because the answer follows the store's
    // order.
    EXPECT_THAT(rows(call(QStringLiteral("GroupsForIds"), {ids})),
                ElementsAre("Creative 🎨", "Network 🌐"));
}

// --- actions over the bus ---

struct BusCallCase {
    const char* name;
    const char* method;
    // "<Work>" is Work's id.
    const char* id;
    // Sent along with the id but used only in the error's text. The "launch" row passes an old
    // name and still expects "Launching Work.", the name the store holds.
    QString callerName;
    // The dialog, or the error's text.
    std::optional<QString> dialog;
    // When set, the reply must be an error with this text and the dialog is not looked at. When
    // neither is set, the reply must succeed with no arguments, as ShowGroup's does.
    std::optional<QString> error;
    // The whole expected record in order. An empty list means that the workspace was not touched.
    std::vector<const char*> calls;
    std::vector<const char*> notices;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const BusCallCase& c, std::ostream* os) {
    *os << c.name;
}

class GroupActionCallTest : public GroupActionsServiceTest,
                            public ::testing::WithParamInterface<BusCallCase> {};

TEST_P(GroupActionCallTest, ActsOnlyOnTheIdOfAGroupItHolds) {
    const BusCallCase& c = GetParam();
    serve();
    // The table exists apart from any fixture, so Work's id can only be filled in here, after
    // serve() has made the groups. "{<Work>}" becomes that id in braces; texts without the marker
    // pass unchanged.
    const QString id = QString::fromUtf8(c.id).replace(QStringLiteral("<Work>"), idText(work));
    const QDBusMessage reply = call(QString::fromLatin1(c.method), {id, c.callerName});
    if (c.error) {
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), QString(GroupActionsService::groupNotFoundError));
        EXPECT_EQ(reply.errorMessage(), *c.error);
    } else {
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        if (c.dialog) {
            EXPECT_EQ(reply.arguments(), QVariantList{*c.dialog});
        } else {
            EXPECT_THAT(reply.arguments(), IsEmpty());
        }
    }
    // Checked after both branches, so a refused call is also shown to have launched, ended and
    // announced nothing.
    EXPECT_THAT(workspaceCalls(), ElementsAreArray(c.calls));
    EXPECT_EQ(notices.entries, noticesNamingWork(c.notices));
}

// Joins the parts as they are, so quotes and control characters in the name stay in the text. An
// empty name leaves the curly quotes with nothing between them.
QString notFound(const QString& name) {
    return QStringLiteral("There's no group named “") + name +
           QStringLiteral("”. It may have been renamed or deleted.");
}

// Combines straight, curly and single quotes, a line break, a terminal escape sequence and 10,000
// further letters, to show that neither quoting nor length alters a name on its way over the bus.
const QString kHostile = QStringLiteral("\"x\" “y” 'z'\nsecond line\x1b[2J") + QString(10000, u'w');

// Malformed, braced, empty and unknown ids all expect the same error, and its text quotes the name
// the caller sent, not the id.
INSTANTIATE_TEST_SUITE_P(Table, GroupActionCallTest,
                         ::testing::Values(BusCallCase{"launch",
                                                       "LaunchGroup",
                                                       "<Work>",
                                                       QStringLiteral("an old name"),
                                                       QStringLiteral("Launching Work."),
                                                       std::nullopt,
                                                       test::workLaunched,
                                                       {}},
                                           BusCallCase{"quit",
                                                       "QuitGroup",
                                                       "<Work>",
                                                       QStringLiteral("Work"),
                                                       QStringLiteral("Quitting Work."),
                                                       std::nullopt,
                                                       {"terminate org.example.Mail 41"},
                                                       {}},
                                           BusCallCase{"show",
                                                       "ShowGroup",
                                                       "<Work>",
                                                       QStringLiteral("Work"),
                                                       std::nullopt,
                                                       std::nullopt,
                                                       {},
                                                       {"Pellora.showPanel",
                                                        "Pellora.selectGroupByID <id>"}},
                                           BusCallCase{"launch: malformed id",
                                                       "LaunchGroup",
                                                       "not-a-uuid",
                                                       QStringLiteral("Work"),
                                                       std::nullopt,
                                                       notFound(QStringLiteral("Work")),
                                                       {},
                                                       {}},
                                           BusCallCase{"quit: id in braces",
                                                       "QuitGroup",
                                                       "{<Work>}",
                                                       QStringLiteral("Work"),
                                                       std::nullopt,
                                                       notFound(QStringLiteral("Work")),
                                                       {},
                                                       {}},
                                           BusCallCase{"show: empty id",
                                                       "ShowGroup",
                                                       "",
                                                       QString(),
                                                       std::nullopt,
                                                       notFound(QString()),
                                                       {},
                                                       {}},
                                           BusCallCase{"launch: unknown id",
                                                       "LaunchGroup",
                                                       "6F9619FF-8B86-D011-B42D-00C04FC964FF",
                                                       QStringLiteral("Gone"),
                                                       std::nullopt,
                                                       notFound(QStringLiteral("Gone")),
                                                       {},
                                                       {}},
                                           BusCallCase{"launch: hostile name, carried as it is",
                                                       "LaunchGroup",
                                                       "bad",
                                                       kHostile,
                                                       std::nullopt,
                                                       notFound(kHostile),
                                                       {},
                                                       {}}));

// --- callers of another user ---

struct ForeignCase {
    const char* method;
    // "<Work>" stands for Work's id, either as an argument of its own or inside a list of strings.
    // It is replaced when the test runs.
    QVariantList arguments;
};

void PrintTo(const ForeignCase& c, std::ostream* os) {
    *os << c.method;
}

class ForeignCallerTest : public GroupActionsServiceTest,
                          public ::testing::WithParamInterface<ForeignCase> {};

// A session bus admits one user only, so the uid is made another's by the lookup.
TEST_P(ForeignCallerTest, IsRefusedWhateverItAsks) {
    const ForeignCase& c = GetParam();
    serve();
    QVariantList arguments = c.arguments;
    for (QVariant& argument : arguments) {
        // Lists are tested for first. A list of one string also converts to a string, so
        // {"<Work>"} would otherwise match the second test and be sent as a plain string, which is
        // not what GroupsForIds takes.
        if (argument.typeId() == QMetaType::QStringList) {
            argument =
                argument.toStringList().replaceInStrings(QStringLiteral("<Work>"), idText(work));
        } else if (argument.toString() == QStringLiteral("<Work>")) {
            argument = idText(work);
        }
    }
    // Two ways not to be this user: a different uid, such as 1001 when the test runs as 1000, and
    // a lookup that cannot tell. Both must be refused.
    for (const std::optional<uint> uid :
         {std::optional<uint>(::getuid() + 1), std::optional<uint>()}) {
        QStringList asked;
        // The lookup refers to this round's asked and uid, which end with the round. It therefore
        // has to be replaced before the next call is answered, which the next round or the line
        // after the loop does.
        service->setCallerUidLookup([&](const QDBusConnection&, const QString& name) {
            asked.append(name);
            return uid;
        });
        const QDBusMessage reply = call(QString::fromLatin1(c.method), arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
        // One call leads to exactly one lookup, made for the unique bus name of the connection
        // that sent it.
        EXPECT_THAT(asked, ElementsAre(caller.baseService()));
    }
    // This has to come before the accepted call below, which for LaunchGroup, QuitGroup and
    // ShowGroup does leave entries.
    EXPECT_THAT(workspaceCalls(), IsEmpty());
    EXPECT_THAT(notices.entries, IsEmpty());

    // Our own uid, as the bus tells it, is answered.
    service->setCallerUidLookup(&GroupActionsService::busCallerUid);
    // The same arguments now succeed, so the refusals above were due to the uid and not to a bad
    // request.
    EXPECT_EQ(call(QString::fromLatin1(c.method), arguments).type(), QDBusMessage::ReplyMessage);
}

// The queries are refused like the actions. The arguments are valid throughout, because the last
// call of the test has to succeed with them.
INSTANTIATE_TEST_SUITE_P(
    Table, ForeignCallerTest,
    ::testing::Values(
        ForeignCase{"ListGroups", {}},
        ForeignCase{"GroupsForIds", {QStringList{QStringLiteral("<Work>")}}},
        ForeignCase{"FindGroups", {QStringLiteral("wo")}},
        ForeignCase{"LaunchGroup", {QStringLiteral("<Work>"), QStringLiteral("Work")}},
        ForeignCase{"QuitGroup", {QStringLiteral("<Work>"), QStringLiteral("Work")}},
        ForeignCase{"ShowGroup", {QStringLiteral("<Work>"), QStringLiteral("Work")}}));

// --- the command line ---

struct CommandCase {
    const char* name;
    // "<Work>" is Work's id.
    std::vector<const char*> arguments;
    // Network is named WORK too.
    bool twoWorks;
    // The rows expect 0 when the action ran and 1 when the group is not found or no group was
    // given.
    int exitCode;
    QString output;
    QString errors;
    std::vector<const char*> calls;
    std::vector<const char*> notices;
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

class GroupCommandTest : public GroupActionsServiceTest,
                         public ::testing::WithParamInterface<CommandCase> {};

// The line break and the escape character of kHostile each become U+FFFD, while the quotes and the
// rest of the sequence, "[2J", stay as harmless text.
const QString kHostileShown =
    QStringLiteral("\"x\" “y” 'z'\uFFFDsecond line\uFFFD[2J") + QString(10000, u'w');

// The built program forwards to the service of this process.
TEST_P(GroupCommandTest, ForwardsToTheRunningProgram) {
    const CommandCase& c = GetParam();
    serve();
    if (c.twoWorks) {
        // The copy keeps Network's id and changes only the name. With "wORK" both Work and WORK
        // match when case is ignored, and Work wins because it stands earlier in the list set
        // below.
        AppGroup second = network;
        second.name = QStringLiteral("WORK");
        store().setGroups({creative, work, second});
    }
    QStringList arguments;
    for (const char* argument : c.arguments) {
        arguments.append(QString::fromUtf8(argument)
                             .replace(QStringLiteral("<Work>"), idText(work))
                             .replace(QStringLiteral("<hostile>"), kHostile));
    }
    QProcess program;
    program.setWorkingDirectory(QDir::homePath());
    program.start(kExecutable, arguments);
    ASSERT_TRUE(program.waitForStarted(30000));
    // waitForFinished() would block here: the child waits for an answer that only this process's
    // event loop can give. The wait therefore turns the loop until the child has ended.
    ASSERT_TRUE(test::waitUntil([&] { return program.state() == QProcess::NotRunning; }));

    // An exit code means something only after a normal exit, so a crash is told apart first.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), c.exitCode);
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardOutput()), c.output);
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardError()), c.errors);
    EXPECT_THAT(workspaceCalls(), ElementsAreArray(c.calls));
    EXPECT_EQ(notices.entries, noticesNamingWork(c.notices));
}

// The dialog goes to standard output and the errors to standard error, each ending in a line
// break. Given an unknown id, the error quotes the id itself, since the command line carries no
// separate name. An option takes its value either as the next argument or after "=".
INSTANTIATE_TEST_SUITE_P(
    Table, GroupCommandTest,
    ::testing::Values(CommandCase{"launch by name",
                                  {"--launch-group", "Work"},
                                  false,
                                  0,
                                  QStringLiteral("Launching Work.\n"),
                                  QString(),
                                  test::workLaunched,
                                  {}},
                      CommandCase{"launch by name, any case, the first of two",
                                  {"--launch-group=wORK"},
                                  true,
                                  0,
                                  QStringLiteral("Launching Work.\n"),
                                  QString(),
                                  test::workLaunched,
                                  {}},
                      CommandCase{"quit by id",
                                  {"--quit-group", "<Work>"},
                                  false,
                                  0,
                                  QStringLiteral("Quitting Work.\n"),
                                  QString(),
                                  {"terminate org.example.Mail 41"},
                                  {}},
                      CommandCase{"show by id",
                                  {"--show-group", "<Work>"},
                                  false,
                                  0,
                                  QString(),
                                  QString(),
                                  {},
                                  {"Pellora.showPanel", "Pellora.selectGroupByID <id>"}},
                      CommandCase{"unknown name",
                                  {"--launch-group", "Nothing"},
                                  false,
                                  1,
                                  QString(),
                                  notFound(QStringLiteral("Nothing")) + QLatin1Char('\n'),
                                  {},
                                  {}},
                      CommandCase{"unknown id",
                                  {"--show-group", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
                                  false,
                                  1,
                                  QString(),
                                  notFound(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")) +
                                      QLatin1Char('\n'),
                                  {},
                                  {}},
                      CommandCase{"hostile name: no control character reaches the terminal",
                                  {"--quit-group", "<hostile>"},
                                  false,
                                  1,
                                  QString(),
                                  notFound(kHostileShown) + QLatin1Char('\n'),
                                  {},
                                  {}},
                      CommandCase{
                          "no group given",
                          {"--launch-group"},
                          false,
                          1,
                          QString(),
                          QStringLiteral("Pellora: --launch-group needs a group's id or name.\n"),
                          {},
                          {}}));

// Ends the program that owns the bus name, whatever the test's outcome: it runs detached.
class BusOwnerEnder {
public:
    ~BusOwnerEnder() {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        const QDBusReply<uint> pid = bus->servicePid(kBusName);
        // Without an owner the reply is an error and nothing is sent. Zero is excluded because
        // kill() with pid 0 would signal the whole process group, this test included.
        if (pid.isValid() && pid.value() > 0) {
            ::kill(static_cast<pid_t>(pid.value()), SIGTERM);
            // The signal only asks the program to end. Waiting for the name to be released keeps
            // it from still being owned when another test starts.
            test::waitUntil([&] { return !bus->isServiceRegistered(kBusName).value(); });
        }
    }
};

// Nobody serves: the forwarder starts the program, waits for it, then forwards.
TEST(GroupCommandStart, StartsTheProgramWhenNobodyServes) {
    test::TemporaryHome home;
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // A service already on the bus would answer in place of a newly started program. The check
    // stands before the ender is made, so that a failure here does not end a program this test
    // never started.
    ASSERT_FALSE(bus->isServiceRegistered(kBusName).value());
    // Declared after the home, so it is destroyed before it: the program is told to end while its
    // home directory still exists.
    BusOwnerEnder ender;

    QProcess program;
    program.setWorkingDirectory(QDir::homePath());
    program.start(kExecutable, {QStringLiteral("--launch-group"), QStringLiteral("work")});
    ASSERT_TRUE(program.waitForStarted(30000));
    // Blocking is fine here, unlike in ForwardsToTheRunningProgram, because nothing in this
    // process has to answer the child.
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0);
    // A fresh home holds the built-in groups.
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardOutput()),
              QStringLiteral("Launching Work.\n"));
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardError()), QString());

    // It keeps running, detached, and serves.
    const QDBusReply<uint> pid = bus->servicePid(kBusName);
    ASSERT_TRUE(pid.isValid());
    // The owner of the bus name is another process than the forwarder, which has already exited.
    EXPECT_NE(pid.value(), static_cast<uint>(program.processId()));
}

}  // namespace
}  // namespace pellora

#include "GroupActionsServiceTest.moc"
