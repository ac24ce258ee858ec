/*
 * Checks how running processes are given application identifiers, desktop sessions and application
 * instances, with hand-written process records in place of the live system. Much of it is
 * table-driven: a case struct holds input and expected answer, its PrintTo gives the label for a
 * failure, and one TEST_P body runs for each row. Installed applications come from an in-memory
 * lookup that must be filled before the mapper is called. In the instance checks a record reads
 * pid, parent, start time and, where given, session and the pid its launch names; results are
 * compared in order, so sorting is checked along with grouping.
 */
#include "platform/linux/ProcessIdentifierMapper.h"

#include "support/QtPrinting.h"

#include <QHash>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pellora {
namespace {

using platform::ApplicationInstance;
using platform::DesktopSession;
using platform::ProcessFacts;
using platform::ProcessIdentifierMapper;
using platform::WindowControl;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Installed applications as a table.
class TableLookup : public platform::ApplicationLookup {
public:
    // Keyed by the full path of the executable, so a lookup needs the exact path that the process
    // record carries.
    QHash<QString, QString> bundleExecutables;  // executable -> identifier
    QHash<QString, QString> desktopFiles;       // path -> identifier
    QHash<QString, QString> windowClasses;      // class -> identifier

    std::optional<QString> identifierForBundleExecutable(const QString& path) const override {
        return find(bundleExecutables, path);
    }
    std::optional<QString> identifierForDesktopFile(const QString& path) const override {
        return find(desktopFiles, path);
    }
    // Walks the values, since the table is keyed by path and the question is about an identifier.
    // Iterating a QHash in a range loop yields values, not keys.
    bool hasDesktopEntry(const QString& identifier) const override {
        for (const QString& id : desktopFiles) {
            if (id == identifier) {
                return true;
            }
        }
        return false;
    }
    // The instance name is ignored and the class must match exactly, case included: a window of
    // "gimp", "Gimp" is found through "Gimp" alone.
    std::optional<QString> identifierForWindowClass(const QString&,
                                                    const QString& className) const override {
        return find(windowClasses, className);
    }

private:
    // A missing key gives nullopt, which keeps "not installed" apart from an entry whose
    // identifier happens to be empty. The value is copied out, so the answer does not depend on
    // the table staying unchanged.
    static std::optional<QString> find(const QHash<QString, QString>& table, const QString& key) {
        const auto it = table.constFind(key);
        return it == table.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
};

// Builds an environment block in the layout of /proc/<pid>/environ: each entry is followed by a
// NUL, the last one too. Appending a C string stops before its terminator, so the NUL is added by
// hand; {"A=1", "B=2"} becomes 8 bytes.
QByteArray environment(std::initializer_list<const char*> entries) {
    QByteArray block;
    for (const char* entry : entries) {
        block.append(entry);
        block.append('\0');
    }
    return block;
}

// One control group text and the identifier expected from it; nullopt means that the text names no
// application.
struct ScopeCase {
    const char* controlGroups;
    std::optional<QString> identifier;
};

// Labels a case by the last path component, such as "app-kde-org.kde.konsole-9.scope". Text
// without a slash gives -1 from lastIndexOf, so mid(0) keeps all of it and the empty case prints
// as an empty label.
void PrintTo(const ScopeCase& c, std::ostream* os) {
    const QByteArray text(c.controlGroups);
    *os << text.mid(text.lastIndexOf('/') + 1).trimmed().toStdString();
}

class ScopeNames : public ::testing::TestWithParam<ScopeCase> {};

// The mapper gets no lookup here, so the name is taken from the text alone, whether or not such an
// application is installed.
TEST_P(ScopeNames, NameTheDesktopEntry) {
    EXPECT_EQ(ProcessIdentifierMapper::identifierFromControlGroups(GetParam().controlGroups),
              GetParam().identifier);
}

// From "app-gnome-org.gnome.Terminal-4242.scope" the "app-" prefix, the launcher's name and the
// trailing "-4242" go, leaving org.gnome.Terminal. The doubled backslash puts a literal \x2d in
// the text, the way systemd escapes a dash inside a name; it has to be told apart from the dashes
// that separate the parts, and only comes out as "-" in the result. The last four rows must give
// no name rather than a guess.
INSTANTIATE_TEST_SUITE_P(
    Table, ScopeNames,
    ::testing::Values(
        // A launcher's name before the identifier.
        ScopeCase{"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
                  "app-gnome-org.gnome.Terminal-4242.scope\n",
                  QStringLiteral("org.gnome.Terminal")},
        // No launcher name; dashes of the identifier escaped.
        ScopeCase{
            "0::/user.slice/user@1000.service/app.slice/app-org.example.my\\x2dapp-17.scope\n",
            QStringLiteral("org.example.my-app")},
        ScopeCase{"0::/user.slice/user@1000.service/app.slice/"
                  "app-flatpak-org.mozilla.firefox-2001.scope\n",
                  QStringLiteral("org.mozilla.firefox")},
        // cgroup v1: the systemd hierarchy's line.
        ScopeCase{"12:cpu,cpuacct:/\n1:name=systemd:/user.slice/app-kde-org.kde.konsole-9.scope\n",
                  QStringLiteral("org.kde.konsole")},
        ScopeCase{"0::/user.slice/user@1000.service/app.slice/dbus.service\n", std::nullopt},
        ScopeCase{"0::/user.slice/user@1000.service/session.slice/app-only.scope\n", std::nullopt},
        ScopeCase{"0::/user.slice/user@1000.service/app.slice/app-gnome-x-1.service\n",
                  std::nullopt},
        ScopeCase{"", std::nullopt}));

// One process and the identifier expected for it. The facts are filled by position: pid, parent,
// start time, executable, environment block, control groups.
struct IdentityCase {
    const char* name;
    ProcessFacts process;
    std::optional<QString> identifier;
};

void PrintTo(const IdentityCase& c, std::ostream* os) {
    *os << c.name;
}

// Gives each row the same small world: one bundle, two desktop entries and one launch of our own.
// GoogleTest builds a new fixture for every row, so nothing carries over between them.
class ProcessIdentity : public ::testing::TestWithParam<IdentityCase> {
protected:
    ProcessIdentity() {
        lookup.bundleExecutables.insert(
            QStringLiteral("/home/u/Applications/A.app/Contents/MacOS/A"),
            QStringLiteral("com.example.a"));
        // Both the path and the identifier of these entries matter: the path answers for
        // GIO_LAUNCHED_DESKTOP_FILE, the identifier decides whether a scope's name counts as
        // installed.
        lookup.desktopFiles.insert(
            QStringLiteral("/usr/share/applications/org.example.Editor.desktop"),
            QStringLiteral("org.example.Editor"));
        lookup.desktopFiles.insert(
            QStringLiteral("/usr/share/applications/org.gnome.Terminal.desktop"),
            QStringLiteral("org.gnome.Terminal"));
        // Our launch of pid 500 is recorded with start time 777. The system reuses pids, so the
        // pid alone proves nothing: a process 500 that started at 778 is another one and must not
        // get this identifier.
        launches[500] = {QStringLiteral("org.example.Launched"), 777};
    }
    TableLookup lookup;
    ProcessIdentifierMapper::Launches launches;
};

// Several rows carry more than one clue, so the order of the sources is what they check. The
// launch we recorded beats the scope, the bundle's executable beats the launcher's desktop file,
// and that file beats the scope.
TEST_P(ProcessIdentity, FirstMatchWins) {
    EXPECT_EQ(ProcessIdentifierMapper::identifierOf(GetParam().process, launches, lookup),
              GetParam().identifier)
        << GetParam().name;
}

// Names an entry the fixture has installed, so it is a valid answer by itself. A row that carries
// it and expects something else shows that an earlier source won.
const char* const kTerminalScope =
    "0::/user.slice/user@1000.service/app.slice/app-gnome-org.gnome.Terminal-1.scope\n";

// Children inherit the environment, so GIO_LAUNCHED_DESKTOP_FILE counts only if the pid beside it
// is the process's own, or if there is none. Pid 11 matches and is the Editor; pid 13 carries the
// same two variables with 11 in them, so they are passed over and its scope makes it the Terminal.
// The scope of pid 14 unescapes to xdg-user-dirs, which has no desktop entry, and so names
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, ProcessIdentity,
    ::testing::Values(
        IdentityCase{"our own launch, same start time",
                     {500, 1, 777, QStringLiteral("/usr/bin/x"), {}, kTerminalScope},
                     QStringLiteral("org.example.Launched")},
        IdentityCase{"our own launch's pid, reused by another process",
                     {500, 1, 778, QStringLiteral("/usr/bin/x"), {}, {}},
                     std::nullopt},
        IdentityCase{"a bundle's executable",
                     {10,
                      1,
                      5,
                      QStringLiteral("/home/u/Applications/A.app/Contents/MacOS/A"),
                      environment({"GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/"
                                   "org.example.Editor.desktop"}),
                      {}},
                     QStringLiteral("com.example.a")},
        IdentityCase{"the launcher's desktop file, for that very pid",
                     {11, 1, 5, QStringLiteral("/usr/bin/editor"),
                      environment({"HOME=/home/u",
                                   "GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/"
                                   "org.example.Editor.desktop",
                                   "GIO_LAUNCHED_DESKTOP_FILE_PID=11"}),
                      kTerminalScope},
                     QStringLiteral("org.example.Editor")},
        IdentityCase{"the launcher's desktop file without a pid beside it",
                     {12,
                      1,
                      5,
                      QStringLiteral("/usr/bin/editor"),
                      environment({"GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/"
                                   "org.example.Editor.desktop"}),
                      {}},
                     QStringLiteral("org.example.Editor")},
        IdentityCase{"inherited from the launched application: the scope decides",
                     {13, 11, 6, QStringLiteral("/bin/bash"),
                      environment({"GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/"
                                   "org.example.Editor.desktop",
                                   "GIO_LAUNCHED_DESKTOP_FILE_PID=11"}),
                      kTerminalScope},
                     QStringLiteral("org.gnome.Terminal")},
        IdentityCase{"a scope naming no installed entry",
                     {14,
                      1,
                      5,
                      QStringLiteral("/usr/bin/tool"),
                      {},
                      "0::/user.slice/app.slice/app-gnome-xdg\\x2duser\\x2ddirs-3.scope\n"},
                     std::nullopt},
        IdentityCase{"nothing to go by",
                     {15, 1, 5, QStringLiteral("/usr/bin/tool"), {}, {}},
                     std::nullopt}));

using Window = WindowControl::WindowInfo;

// Displays are compared as plain bytes, so different spellings of one local server have to come
// out equal. The screen number, leading zeros, a "unix" prefix and the socket's path all go:
// "unix:57.0" and "/tmp/.X11-unix/X57" both become ":57". A remote host stays part of the name, in
// lower case.
TEST(DisplayNames, NameOneLocalDisplayOneWay) {
    const std::pair<const char*, std::optional<QByteArray>> cases[] = {
        {":57", QByteArray(":57")},
        {":57.0", QByteArray(":57")},
        {":57.1", QByteArray(":57")},
        {"unix:57", QByteArray(":57")},
        {"unix:57.0", QByteArray(":57")},
        {"unix/:57", QByteArray(":57")},
        {":057", QByteArray(":57")},
        {"/tmp/.X11-unix/X57", QByteArray(":57")},
        // Another host, even this one over TCP or a forwarded connection, is another server.
        {"localhost:57", QByteArray("localhost:57")},
        {"Remote.Example:57.0", QByteArray("remote.example:57")},
        {"tcp/remote.example:57", QByteArray("remote.example:57")},
        {":58", QByteArray(":58")},
        // Not a display name: equal only to itself.
        {"wayland-0", QByteArray("wayland-0")},
        {":x", QByteArray(":x")},
        {":57.x", QByteArray(":57.x")},
        {"", std::nullopt}};
    // The input is streamed as the message, since the loop would otherwise not tell which spelling
    // failed.
    for (const auto& [value, normalized] : cases) {
        EXPECT_EQ(ProcessIdentifierMapper::normalizedDisplay(value), normalized) << value;
    }
}

// The identifier is the text between "session-" and ".scope". It is kept as bytes because it need
// not be a number, as "c7" shows; with nothing between the two there is no session.
TEST(LoginSessions, ComeFromTheSessionScope) {
    const std::pair<const char*, std::optional<QByteArray>> cases[] = {
        {"0::/user.slice/user-1000.slice/session-2.scope\n", QByteArray("2")},
        {"0::/user.slice/user-1000.slice/session-c7.scope\n", QByteArray("c7")},
        {"12:cpu:/\n1:name=systemd:/user.slice/user-1000.slice/session-4.scope\n", QByteArray("4")},
        // The user's service manager is shared by all of the user's sessions.
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-org.example.A-1.scope\n",
         std::nullopt},
        {"0::/user.slice/user-1000.slice/session-.scope\n", std::nullopt},
        {"0::/\n", std::nullopt},
        {"", std::nullopt}};
    for (const auto& [groups, session] : cases) {
        EXPECT_EQ(ProcessIdentifierMapper::loginSessionFromControlGroups(groups), session)
            << groups;
    }
}

// One process seen from our session. A null environment leaves DISPLAY out of the block, while ""
// writes "DISPLAY=" with no value; the rows expect both to count as having no display.
struct BelongingCase {
    const char* name;
    const char* environment;  // DISPLAY value, or null when unset
    const char* controlGroups;
    bool belongs;
};

void PrintTo(const BelongingCase& c, std::ostream* os) {
    *os << c.name;
}

class SessionBelonging : public ::testing::TestWithParam<BelongingCase> {};

// Ours: display :57 in logind session 2.
TEST_P(SessionBelonging, FollowsTheDisplayThenTheLoginSession) {
    // The display is written in normalized form already, so a process's display has to be
    // normalized before the two are compared.
    const DesktopSession ours{QByteArray(":57"), QByteArray("2")};
    // A null pointer is replaced by "" so that the concatenation is defined. In that case the
    // string goes unused, as the block below is built without it.
    const QByteArray display =
        QByteArray("DISPLAY=") + (GetParam().environment ? GetParam().environment : "");
    // The pointer from constData() stays valid because display is a const local that outlives the
    // call; environment() copies the bytes into the block.
    const QByteArray block = GetParam().environment ? environment({"HOME=/h", display.constData()})
                                                    : environment({"HOME=/h"});
    const DesktopSession process =
        ProcessIdentifierMapper::desktopSessionOf(block, GetParam().controlGroups);
    EXPECT_EQ(ProcessIdentifierMapper::belongsTo(process, ours), GetParam().belongs)
        << GetParam().name;
}

// Differs from the next constant in the session number only, so rows that swap the two change
// nothing else.
const char* const kSession2 = "0::/user.slice/user-1000.slice/session-2.scope\n";
const char* const kSession3 = "0::/user.slice/user-1000.slice/session-3.scope\n";
// Holds no session scope, so no login session can be read from it. Such a process may serve any of
// the user's sessions.
const char* const kUserManager =
    "0::/user.slice/user-1000.slice/user@1000.service/app.slice/dbus.service\n";

// A process with a display is judged by that alone: "unix:57.0" in session 3 is ours, ":58" in
// session 2 is not. Without one the login session decides, so session 3 is not ours. If neither is
// known, the process counts as ours, so services started by the user's manager are not lost.
INSTANTIATE_TEST_SUITE_P(
    Table, SessionBelonging,
    ::testing::Values(
        BelongingCase{"our display", ":57", kSession2, true},
        BelongingCase{"our display, written another way", "unix:57.0", kSession3, true},
        // The display decides, whatever the login session.
        BelongingCase{"another display of our login session", ":58", kSession2, false},
        BelongingCase{"another host's display", "remote.example:57", kSession2, false},
        BelongingCase{"an empty display is none", "", kSession2, true},
        BelongingCase{"no display, our login session", nullptr, kSession2, true},
        BelongingCase{"no display, another login session", nullptr, kSession3, false},
        BelongingCase{"no display, the user's service manager", nullptr, kUserManager, true},
        BelongingCase{"no display, no control group known", nullptr, "", true}));

// As when the user's service manager started us (an app scope), with or without a display.
TEST(SessionBelongingWithoutOurs, ALoginSessionsProcessIsThatSessions) {
    // Our login session is unknown in both, and the display differs. The answers must be the same,
    // since the processes in the loop have no display to compare.
    for (const DesktopSession& ours : {DesktopSession{}, DesktopSession{QByteArray(":57"), {}}}) {
        // Started headless over ssh, say.
        EXPECT_FALSE(ProcessIdentifierMapper::belongsTo({std::nullopt, QByteArray("3")}, ours));
        // Neither in a session.
        EXPECT_TRUE(ProcessIdentifierMapper::belongsTo({std::nullopt, std::nullopt}, ours));
    }
    // The other way round: the process has a display while we know of none, so it cannot be
    // matched and does not belong to us.
    EXPECT_FALSE(ProcessIdentifierMapper::belongsTo({QByteArray(":57"), std::nullopt}, {}));
}

// Zero stands for "no launch known" and is the answer to every malformed value as well, so callers
// need a single check. No ordinary process has pid 0, which keeps the answer unambiguous.
TEST(Launches, TheLaunchedPidComesFromTheEnvironment) {
    EXPECT_EQ(ProcessIdentifierMapper::launchedBy(
                  environment({"GIO_LAUNCHED_DESKTOP_FILE_PID=4711", "HOME=/h"})),
              4711);
    // The values cover nothing after the sign, a negative number, trailing text, a number too
    // large for a 32-bit pid and a missing variable. The large one must be refused, not cut down
    // to some other process's pid.
    for (const char* value : {"GIO_LAUNCHED_DESKTOP_FILE_PID=", "GIO_LAUNCHED_DESKTOP_FILE_PID=-3",
                              "GIO_LAUNCHED_DESKTOP_FILE_PID=12x",
                              "GIO_LAUNCHED_DESKTOP_FILE_PID=99999999999", "HOME=/h"}) {
        EXPECT_EQ(ProcessIdentifierMapper::launchedBy(environment({value})), 0) << value;
    }
}

// One set of processes with the clues about them, and the instances expected from it. The expected
// list is compared as a whole, including its order.
struct InheritanceCase {
    const char* name;
    // The last field is the pid of the launch whose environment the process carries, 0 for none.
    // It outlives the leader and a change of parent, which is how a reparented process can still
    // be placed.
    std::vector<ProcessIdentifierMapper::Process> processes;
    // What processes tell by themselves. A pid missing here can only get a name from the launch it
    // belongs to or from the class of its window.
    std::map<pid_t, QString> identifiers;
    // Given as pid, start time, session and identifier. The start time is needed because the pid
    // may meanwhile belong to another process.
    std::vector<ProcessIdentifierMapper::LaunchLeader> ended;  // leaders no longer listed
    // Given as window number, owner's pid, instance name, class name and a flag that is false in
    // all rows.
    std::vector<Window> windows;
    // Each instance: identifier, leader, its processes, what inherited its launch.
    std::vector<std::tuple<QString, pid_t, std::vector<pid_t>, std::vector<pid_t>>> expected;
};

void PrintTo(const InheritanceCase& c, std::ostream* os) {
    *os << c.name;
}

const QString kMail = QStringLiteral("org.example.Mail");
const QString kBrowser = QStringLiteral("org.example.Browser");

// Checks when a process joins the launch it names: it has no identifier of its own, is in the
// leader's session, and did not start before the leader. Process 101, started at 51, joins leader
// 100 from 50 but not one from 60. Shell 201 names launch 200 yet runs in session 201 instead of
// 900, so it stays out. If an ended leader 100 (start 50) and a new process 100 (start 70) are
// both known, 101 from 51 goes to the first and 102 from 71 to the second.
class LaunchInheritance : public ::testing::TestWithParam<InheritanceCase> {};

// Window classes matter as well, but a class naming another entry splits a process off only if the
// launch's own entry shows a window too. The clock stays with the launcher, which shows none; the
// browser leaves Mail, which does. What the browser starts then does not fall back to Mail either.
TEST_P(LaunchInheritance, JoinsTheLaunchWithinItsSession) {
    TableLookup lookup;
    // "Helper" is left out on purpose: a window whose class is not in this table names no entry
    // and must not separate its process from the application.
    lookup.windowClasses.insert(QStringLiteral("XClock"), QStringLiteral("org.example.Clock"));
    lookup.windowClasses.insert(QStringLiteral("Mail"), kMail);
    lookup.windowClasses.insert(QStringLiteral("Browser"), kBrowser);
    const auto instances = ProcessIdentifierMapper::instances(
        GetParam().processes, GetParam().identifiers, GetParam().windows, lookup, GetParam().ended);
    // The instances are flattened into the tuples the rows use, so one comparison covers
    // identifiers, leaders, members and order together.
    std::vector<std::tuple<QString, pid_t, std::vector<pid_t>, std::vector<pid_t>>> found;
    for (const ApplicationInstance& instance : instances) {
        std::vector<pid_t> inheritors;
        // Each inheritor comes with its start time, which pins down the process behind the pid.
        // The rows list only the pids, so the start time is dropped here.
        for (const auto& [pid, start] : instance.inheritors) {
            inheritors.push_back(pid);
        }
        found.emplace_back(instance.identifier, instance.pid, instance.processes, inheritors);
    }
    EXPECT_EQ(found, GetParam().expected) << GetParam().name;
}

const QString kLauncher = QStringLiteral("org.example.Launcher");
const QString kTerminal = QStringLiteral("org.example.Terminal");

// Sessions: 900 is the desktop's; a terminal's shell starts its own (its pid).
INSTANTIATE_TEST_SUITE_P(
    Table, LaunchInheritance,
    ::testing::Values(
        InheritanceCase{"a launcher script's background program joins the script",
                        {{100, 1, 50, 900, 100}, {101, 100, 51, 900, 100}},
                        {{100, kLauncher}},
                        {},
                        {{7, 101, QStringLiteral("xclock"), QStringLiteral("XClock"), false}},
                        {{kLauncher, 100, {100, 101}, {101}}}},
        InheritanceCase{"and stays with the launch after the script ended and it was reparented",
                        {{101, 1, 51, 900, 100}},
                        {},
                        {{100, 50, 900, kLauncher}},
                        {{7, 101, QStringLiteral("xclock"), QStringLiteral("XClock"), false}},
                        {{kLauncher, 100, {101}, {101}}}},
        InheritanceCase{"with several programs, under one another",
                        {{101, 1, 51, 900, 100}, {102, 101, 52, 900, 100}, {103, 1, 53, 900, 100}},
                        {},
                        {{100, 50, 900, kLauncher}},
                        {},
                        {{kLauncher, 100, {101, 102, 103}, {101, 102, 103}}}},
        InheritanceCase{"a terminal's shell and what runs in it stay apart",
                        {{200, 1, 40, 900, 200},
                         {201, 200, 41, 201, 200},
                         {202, 201, 42, 201, 200},
                         {203, 201, 43, 201, 200}},
                        {{200, kTerminal}, {203, QStringLiteral("org.example.Browser")}},
                        {},
                        {{8, 202, QStringLiteral("xclock"), QStringLiteral("XClock"), false}},
                        {{kTerminal, 200, {200}, {}},
                         {QStringLiteral("org.example.Clock"), 202, {202}, {}},
                         {QStringLiteral("org.example.Browser"), 203, {203}, {}}}},
        InheritanceCase{
            "a process that names an application of its own keeps it",
            {{100, 1, 50, 900, 100}, {101, 100, 51, 900, 100}},
            {{100, kLauncher}, {101, QStringLiteral("org.example.Other")}},
            {},
            {},
            {{kLauncher, 100, {100}, {}}, {QStringLiteral("org.example.Other"), 101, {101}, {}}}},
        InheritanceCase{"a launch under the pid of one that ended is another launch",
                        {{100, 1, 70, 900, 100}, {101, 1, 51, 900, 100}, {102, 100, 71, 900, 100}},
                        {{100, QStringLiteral("org.example.Other")}},
                        {{100, 50, 900, kLauncher}},
                        {},
                        {{kLauncher, 100, {101}, {101}},
                         {QStringLiteral("org.example.Other"), 100, {100, 102}, {102}}}},
        InheritanceCase{"a launch that started after the process is not its own",
                        {{100, 1, 60, 900, 100}, {101, 1, 51, 900, 100}},
                        {{100, kLauncher}},
                        {},
                        {},
                        {{kLauncher, 100, {100}, {}}}},
        InheritanceCase{
            "an application with windows that starts another keeps apart from it, "
            "and from what the other starts",
            {{100, 1, 50, 900, 100}, {101, 100, 51, 900, 100}, {102, 101, 52, 900, 100}},
            {{100, kMail}},
            {},
            {{7, 100, QStringLiteral("mail"), QStringLiteral("Mail"), false},
             {8, 101, QStringLiteral("browser"), QStringLiteral("Browser"), false}},
            {{kMail, 100, {100}, {}}, {kBrowser, 101, {101}, {}}}},
        InheritanceCase{
            "a launcher script's program showing the launch's entry keeps another "
            "program it starts apart",
            {{100, 1, 50, 900, 100}, {101, 100, 51, 900, 100}, {102, 101, 52, 900, 100}},
            {{100, kMail}},
            {},
            {{7, 101, QStringLiteral("mail"), QStringLiteral("Mail"), false},
             {8, 102, QStringLiteral("browser"), QStringLiteral("Browser"), false}},
            {{kMail, 100, {100, 101}, {101}}, {kBrowser, 102, {102}, {}}}},
        InheritanceCase{"a helper whose window names no entry stays with the application",
                        {{100, 1, 50, 900, 100}, {101, 100, 51, 900, 100}},
                        {{100, kMail}},
                        {},
                        {{7, 100, QStringLiteral("mail"), QStringLiteral("Mail"), false},
                         {8, 101, QStringLiteral("helper"), QStringLiteral("Helper"), false}},
                        {{kMail, 100, {100, 101}, {101}}}},
        InheritanceCase{"an ended launch with nothing left is no instance",
                        {{300, 1, 5, 900, 0}},
                        {},
                        {{100, 50, 900, kLauncher}},
                        {},
                        {}}));

// Reduces instances to identifier and leader pid in their given order, for tests that do not look
// at the members.
std::vector<std::pair<QString, pid_t>> summary(const std::vector<ApplicationInstance>& instances) {
    std::vector<std::pair<QString, pid_t>> result;
    for (const ApplicationInstance& instance : instances) {
        result.emplace_back(instance.identifier, instance.pid);
    }
    return result;
}

TEST(ApplicationInstances, HelperProcessesOfTheSameApplicationAreNotInstances) {
    TableLookup lookup;
    // A browser (100) with two helpers (101, 102, one under the other), a second browser
    // started from a terminal shell (300 under 200/201), and an unrelated child (103).
    const std::vector<ProcessIdentifierMapper::Process> processes{
        {100, 1, 50}, {101, 100, 51}, {102, 101, 52}, {103, 100, 53},
        {200, 1, 40}, {201, 200, 41}, {300, 201, 60}};
    // Pid 103 is left out, so it has no name and ends up in no instance, although its parent is
    // the browser. The records stop at the start time, which leaves parent and identifier to
    // decide the grouping.
    const std::map<pid_t, QString> identifiers{
        {100, QStringLiteral("org.example.Browser")}, {101, QStringLiteral("org.example.Browser")},
        {102, QStringLiteral("org.example.Browser")}, {200, QStringLiteral("org.gnome.Terminal")},
        {201, QStringLiteral("org.gnome.Terminal")},  {300, QStringLiteral("org.example.Browser")}};

    const auto instances = ProcessIdentifierMapper::instances(processes, identifiers, {}, lookup);

    // The order follows the leaders' start times 40, 50 and 60, not pids or the position in the
    // list. Browser 300 has the same identifier as 100 but descends from the terminal's shell, so
    // it is an instance of its own.
    EXPECT_THAT(summary(instances),
                ElementsAre(std::pair{QStringLiteral("org.gnome.Terminal"), pid_t(200)},
                            std::pair{QStringLiteral("org.example.Browser"), pid_t(100)},
                            std::pair{QStringLiteral("org.example.Browser"), pid_t(300)}));
    // Process 102 is a child of helper 101, not of the leader, so helpers have to be followed
    // through more than one level. The indexes rely on the order checked just above.
    EXPECT_THAT(instances[1].processes, ElementsAre(100, 101, 102));
    EXPECT_THAT(instances[0].processes, ElementsAre(200, 201));
    EXPECT_THAT(instances[2].processes, ElementsAre(300));
}

TEST(ApplicationInstances, OrderedByStartTimeThenPid) {
    TableLookup lookup;
    // Neither listed by pid nor by start time, so the result has to be sorted. Pids 20 and 30
    // share start time 7 and fall back to the pid; pid 10 started at 9 and comes last despite its
    // lower number.
    const std::vector<ProcessIdentifierMapper::Process> processes{
        {30, 1, 7}, {10, 1, 9}, {20, 1, 7}};
    const std::map<pid_t, QString> identifiers{
        {10, QStringLiteral("a")}, {20, QStringLiteral("b")}, {30, QStringLiteral("c")}};
    EXPECT_THAT(summary(ProcessIdentifierMapper::instances(processes, identifiers, {}, lookup)),
                ElementsAre(std::pair{QStringLiteral("b"), pid_t(20)},
                            std::pair{QStringLiteral("c"), pid_t(30)},
                            std::pair{QStringLiteral("a"), pid_t(10)}));
}

TEST(ApplicationInstances, WindowClassNamesProcessesThatTellNothingThemselves) {
    TableLookup lookup;
    lookup.windowClasses.insert(QStringLiteral("Gimp"), QStringLiteral("org.gimp.GIMP"));
    lookup.windowClasses.insert(QStringLiteral("Other"), QStringLiteral("org.example.Other"));
    const std::vector<ProcessIdentifierMapper::Process> processes{
        {40, 1, 5}, {41, 1, 6}, {42, 1, 7}};
    // Only 41 names itself. Of the other two, 40 gets its name from its window, while 42 has a
    // window of a class nobody knows and so becomes no instance.
    const std::map<pid_t, QString> identifiers{{41, QStringLiteral("org.example.Known")}};
    const std::vector<Window> windows{
        {1, 40, QStringLiteral("gimp"), QStringLiteral("Gimp"), false},
        // What the process tells by itself wins over its window's class.
        {2, 41, QStringLiteral("other"), QStringLiteral("Other"), false},
        // Windows of unknown owners, or of processes outside the list, are passed over.
        {3, 0, QStringLiteral("gimp"), QStringLiteral("Gimp"), false},
        {4, 99, QStringLiteral("gimp"), QStringLiteral("Gimp"), false},
        {5, 42, QStringLiteral("unknown"), QStringLiteral("Unknown"), false}};

    EXPECT_THAT(
        summary(ProcessIdentifierMapper::instances(processes, identifiers, windows, lookup)),
        ElementsAre(std::pair{QStringLiteral("org.gimp.GIMP"), pid_t(40)},
                    std::pair{QStringLiteral("org.example.Known"), pid_t(41)}));
}

// The identifiers may have been gathered at another moment than the list. Pid 6 is named but not
// listed and pid 5 is listed but not named, so neither makes an instance.
TEST(ApplicationInstances, IdentifiersOfProcessesNoLongerListedAreIgnored) {
    TableLookup lookup;
    EXPECT_THAT(
        ProcessIdentifierMapper::instances({{5, 1, 1}}, {{6, QStringLiteral("gone")}}, {}, lookup),
        IsEmpty());
}

}  // namespace
}  // namespace pellora
