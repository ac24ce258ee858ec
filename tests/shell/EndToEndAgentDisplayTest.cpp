#include "platform/linux/DBusNameForBundleIdentifier.h"
#include "shell/EndToEndFixture.h"
#include "support/QtPrinting.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QRect>

#include <glib.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <tuple>

namespace pellora {
namespace {

const QString kBetaId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC96402");
const QString kAgentIdentifier = QStringLiteral("com.pellora.agent.") + kBetaId;

// What a desktop runs for an entry's Exec= line: `section` is "Desktop Entry" or
// "Desktop Action <name>". Empty when the entry or the line cannot be read.
QStringList execOf(const QString& entryPath, const QString& section) {
    QStringList command;
    GKeyFile* file = g_key_file_new();
    if (g_key_file_load_from_file(file, QFile::encodeName(entryPath).constData(), G_KEY_FILE_NONE,
                                  nullptr)) {
        gchar* exec = g_key_file_get_string(file, section.toUtf8().constData(), "Exec", nullptr);
        gint count = 0;
        gchar** argv = nullptr;
        if (exec && g_shell_parse_argv(exec, &count, &argv, nullptr)) {
            for (gint i = 0; i < count; ++i) {
                // No field codes are used; "%%" is a literal "%".
                command.append(
                    QString::fromUtf8(argv[i]).replace(QStringLiteral("%%"), QStringLiteral("%")));
            }
            g_strfreev(argv);
        }
        g_free(exec);
    }
    g_key_file_free(file);
    return command;
}

struct FileState {
    QByteArray bytes;
    ino_t inode = 0;
};

FileState fileState(const QString& path) {
    FileState state;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        state.bytes = file.readAll();
    }
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        state.inode = status.st_ino;
    }
    return state;
}

// Whether the file at `path` is still the one `before` describes, not written nor replaced.
::testing::AssertionResult unchanged(const QString& path, const FileState& before) {
    const FileState now = fileState(path);
    if (now.inode != before.inode) {
        return ::testing::AssertionFailure() << path.toStdString() << " was replaced";
    }
    if (now.bytes != before.bytes) {
        return ::testing::AssertionFailure()
               << path.toStdString() << " now holds " << now.bytes.toStdString();
    }
    return ::testing::AssertionSuccess();
}

// Every path under a folder with its inode, size, mode and modification time, links not
// followed: equal snapshots mean nothing in the tree was written, replaced or added.
using TreeState = std::map<QString, std::tuple<ino_t, off_t, mode_t, std::int64_t>>;

TreeState treeState(const QString& root) {
    TreeState tree;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat status {};
        if (::lstat(QFile::encodeName(path).constData(), &status) == 0) {
            tree[path.mid(root.size())] = {
                status.st_ino, status.st_size, status.st_mode,
                std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
        }
    }
    return tree;
}

// Waits for a started program to end (killing it when it does not) and tells whether it ended
// well and quietly.
::testing::AssertionResult endedCleanly(QProcess& process, int patienceMs = 15000) {
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(patienceMs)) {
        process.kill();
        process.waitForFinished();
        return ::testing::AssertionFailure() << process.program().toStdString() << " did not end";
    }
    const QByteArray errors = process.readAllStandardError();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        !errors.isEmpty()) {
        return ::testing::AssertionFailure()
               << process.program().toStdString() << " ended with " << process.exitCode() << " and "
               << errors.toStdString();
    }
    return ::testing::AssertionSuccess();
}

// Beta is a standalone group without a copy yet; its grid has three columns, so a third
// application (and the add tile) needs a second row.
class EndToEndAgentDisplayTest : public test::EndToEndFixture {
protected:
    QString groupsText() const override {
        return QStringLiteral(
                   R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC96401","name":"Alpha","emoji":"🅰️","apps":[%1]},)"
                   R"({"id":"%3","name":"Beta","emoji":"🅱️","apps":[%2],)"
                   R"("isStandalone":true,"popupColumns":3}])")
            .arg(appJson(QStringLiteral("A")),
                 appJson(QStringLiteral("A")) + QLatin1Char(',') + appJson(QStringLiteral("B")),
                 kBetaId);
    }

    void TearDown() override {
        if (agent.state() == QProcess::Running) {
            agent.kill();
            agent.waitForFinished();
        }
        EndToEndFixture::TearDown();
    }

    QString agentBundle() const {
        return home.path(QStringLiteral("Applications/Pellora Groups/Beta.app"));
    }
    QString agentEntry() const {
        return home.dataHome() + QStringLiteral("/applications/") + kAgentIdentifier +
               QStringLiteral(".desktop");
    }
    static QString agentBusName() {
        return platform::dbusNameForBundleIdentifier(kAgentIdentifier).value_or(QString());
    }
    QStringList agentWindows() const {
        return test::visibleWindows({QStringLiteral("--pid"), QString::number(agent.processId())});
    }
    std::optional<QRect> agentPanel() const {
        const QStringList windows = agentWindows();
        if (windows.size() != 1) {
            return std::nullopt;
        }
        return test::windowGeometry({QStringLiteral("-id"), windows.front()});
    }

    // The main program builds the copy at start and is stopped once it shows its panel, so that
    // its start-up care of the copy (an icon refresh on the pool) is over before the copy runs.
    void startAgentFromItsEntry() {
        const QString executable = agentBundle() + QStringLiteral("/Contents/MacOS/Pellora");
        ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(agentEntry()); }, 90000))
            << agentEntry().toStdString();
        ASSERT_TRUE(QFileInfo(executable).isExecutable());
        EXPECT_TRUE(
            QFile::exists(agentBundle() + QStringLiteral("/Contents/Resources/group-config.json")));
        ASSERT_TRUE(test::waitUntil([&] { return panelWindows().size() == 1; }));
        screenshot(QStringLiteral("end-to-end-5-built.png"));
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        // It ends once the icon refresh it began on the copy is done: hashing the whole
        // sanitizer-built copy again can take a while on a full machine.
        ASSERT_TRUE(endedCleanly(program, 60000));

        bundleBefore = treeState(agentBundle());
        const QStringList command = execOf(agentEntry(), QStringLiteral("Desktop Entry"));
        ASSERT_EQ(command, QStringList{executable});
        agent.setProgram(command.front());
        agent.setArguments(command.mid(1));
        agent.setWorkingDirectory(QDir::homePath());
        agent.start();
        ASSERT_TRUE(agent.waitForStarted(5000));
        ASSERT_TRUE(test::waitUntil([&] { return agentPanel().has_value(); }))
            << agentWindows().join(QLatin1Char(' ')).toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return test::busNameOwned(agentBusName()); }));
    }

    // Runs the agent entry's Exec= line ("Desktop Entry") or one of its desktop actions
    // ("Desktop Action <name>") as a launcher would, to its end.
    ::testing::AssertionResult runEntry(const QString& section) {
        const QStringList command = execOf(agentEntry(), section);
        if (command.isEmpty()) {
            return ::testing::AssertionFailure() << "no " << section.toStdString();
        }
        QProcess process;
        process.start(command.front(), command.mid(1));
        if (!process.waitForStarted(5000)) {
            return ::testing::AssertionFailure() << "could not start " << section.toStdString();
        }
        test::waitUntil([&] { return process.state() == QProcess::NotRunning; });
        return endedCleanly(process);
    }
    ::testing::AssertionResult runAction(const QString& action) {
        return runEntry(QStringLiteral("Desktop Action ") + action);
    }

    // Calls a method with dbus-send; its reply, or nothing when the call failed.
    static std::optional<QString> call(const QString& name, const QString& path,
                                       const QString& method) {
        return test::runToEnd(QStringLiteral("dbus-send"),
                              {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                               QStringLiteral("--dest=") + name, path, method});
    }

    QProcess agent;
    // The copy as the main program left it, before the copy started.
    TreeState bundleBefore;
};

TEST_F(EndToEndAgentDisplayTest, StartUpBuildsTheMissingCopyWhichRunsAsTheGroupsAgent) {
    ASSERT_NO_FATAL_FAILURE(startAgentFromItsEntry());
    const FileState groups = fileState(groupsPath());

    // Its own window, placed as the main program's panel is.
    EXPECT_EQ(agentWindows().size(), 1);
    const std::optional<QRect> panel = agentPanel();
    const std::optional<QRect> root = test::windowGeometry({QStringLiteral("-root")});
    ASSERT_TRUE(panel && root);
    EXPECT_TRUE(root->contains(*panel));
    EXPECT_LE(panel->bottom(), root->bottom() - test::kDockThickness);

    // Its tile: the group's icon at 512 as the window's icon.
    const std::optional<QString> icon =
        test::runToEnd(QStringLiteral("xprop"),
                       {QStringLiteral("-id"), agentWindows().value(0), QStringLiteral("-len"),
                        QStringLiteral("8"), QStringLiteral("_NET_WM_ICON")});
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->contains(QStringLiteral("Icon (512 x 512)"))) << icon->toStdString();

    // Its own name, with the application interface at the name's path; neither the main
    // program's name nor the group actions.
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    EXPECT_EQ(bus->servicePid(agentBusName()).value(), static_cast<uint>(agent.processId()));
    EXPECT_FALSE(test::busNameOwned(test::kPelloraBusName));
    QString agentPath = QLatin1Char('/') + agentBusName();
    agentPath.replace(QLatin1Char('.'), QLatin1Char('/'));
    const std::optional<QString> introspection =
        call(agentBusName(), agentPath,
             QStringLiteral("org.freedesktop.DBus.Introspectable.Introspect"));
    ASSERT_TRUE(introspection);
    EXPECT_TRUE(introspection->contains(QStringLiteral("org.freedesktop.Application")))
        << introspection->toStdString();
    const QString groupsObject = QStringLiteral("/com/ostrel/pellora/Groups");
    const QString listGroups = QStringLiteral("com.ostrel.pellora.Groups1.ListGroups");
    EXPECT_FALSE(call(agentBusName(), groupsObject, listGroups));
    screenshot(QStringLiteral("end-to-end-5-agent-running.png"));
    // No compositor runs here: the card is the solid light palette's, not the glass drawn over
    // the black the X server leaves behind a translucent window.
    const QImage shot(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/end-to-end-5-agent-running.png"));
    const QColor card = shot.pixelColor(panel->right() - 24, panel->top() + 20);
    EXPECT_LE(
        std::abs(card.red() - 236) + std::abs(card.green() - 234) + std::abs(card.blue() - 238), 6)
        << card.name().toStdString();
    // Its start read the groups file and left it as it was.
    EXPECT_TRUE(unchanged(groupsPath(), groups));

    // The main program beside it keeps its own name and actions; it shows its panel, which
    // takes the focus from the copy's.
    startProgram();
    ASSERT_TRUE(test::waitUntil([&] { return test::busNameOwned(test::kPelloraBusName); }));
    EXPECT_EQ(bus->servicePid(test::kPelloraBusName).value(),
              static_cast<uint>(program.processId()));
    EXPECT_TRUE(call(test::kPelloraBusName, groupsObject, listGroups));
    EXPECT_FALSE(call(agentBusName(), groupsObject, listGroups));
    ASSERT_TRUE(test::waitUntil([&] { return panelWindows().size() == 1; }));
    ASSERT_TRUE(test::waitUntil([&] { return agentWindows().isEmpty(); }));
    screenshot(QStringLiteral("end-to-end-5-main-beside-agent.png"));

    // Started again from its entry, the copy hands over to the running one, which shows its
    // panel; the main program's gives way.
    EXPECT_TRUE(runEntry(QStringLiteral("Desktop Entry")));
    EXPECT_TRUE(test::waitUntil([&] { return agentPanel().has_value(); }));
    EXPECT_TRUE(test::waitUntil([&] { return panelWindows().isEmpty(); }));
    screenshot(QStringLiteral("end-to-end-5-agent-reopened.png"));

    // Its Quit ends it well; it never wrote into its own bundle.
    EXPECT_EQ(treeState(agentBundle()), bundleBefore);
    EXPECT_TRUE(runAction(QStringLiteral("quit")));
    EXPECT_TRUE(endedCleanly(agent));
}

TEST_F(EndToEndAgentDisplayTest, AgentFollowsTheEditedGroupAndItsQuitAllReachesIt) {
    ASSERT_NO_FATAL_FAILURE(startAgentFromItsEntry());
    const std::optional<QRect> before = agentPanel();
    ASSERT_TRUE(before);

    // Another program adds C to Beta and tells the copy.
    QByteArray edited = fileState(groupsPath()).bytes;
    const QByteArray betaApps =
        (appJson(QStringLiteral("A")) + QLatin1Char(',') + appJson(QStringLiteral("B"))).toUtf8();
    ASSERT_TRUE(edited.contains(betaApps)) << edited.toStdString();
    edited.replace(betaApps, betaApps + ',' + appJson(QStringLiteral("C")).toUtf8());
    writeGroups(QString::fromUtf8(edited));
    const FileState groups = fileState(groupsPath());
    ASSERT_TRUE(test::runToEnd(
        QStringLiteral("dbus-send"),
        {QStringLiteral("--session"), QStringLiteral("--type=signal"),
         QStringLiteral("/com/pellora/DistributedNotifications"),
         QStringLiteral("com.pellora.DistributedNotifications.Posted"),
         QStringLiteral("string:com.pellora.repaintTile"), QStringLiteral("string:") + kBetaId}));

    // A second row of tiles.
    ASSERT_TRUE(test::waitUntil([&] {
        const std::optional<QRect> now = agentPanel();
        return now && now->height() > before->height();
    }));
    EXPECT_EQ(agentPanel()->width(), before->width());
    screenshot(QStringLiteral("end-to-end-5-agent-edited.png"));
    EXPECT_TRUE(unchanged(groupsPath(), groups));

    const auto groupWindows = [] {
        return test::visibleWindows({QStringLiteral("--name"),
                                     QStringLiteral("^(%1|%2|%3)$")
                                         .arg(test::endToEndAppIdentifier(QStringLiteral("A")),
                                              test::endToEndAppIdentifier(QStringLiteral("B")),
                                              test::endToEndAppIdentifier(QStringLiteral("C")))})
            .size();
    };
    ASSERT_TRUE(runAction(QStringLiteral("open-all")));
    ASSERT_TRUE(test::waitUntil([&] { return groupWindows() == 3; })) << groupWindows();
    screenshot(QStringLiteral("end-to-end-5-agent-opened.png"));

    ASSERT_TRUE(runAction(QStringLiteral("quit-all")));
    EXPECT_TRUE(test::waitUntil([&] { return groupWindows() == 0; })) << groupWindows();
    screenshot(QStringLiteral("end-to-end-5-agent-quit-all.png"));
    // The apps went, the copy stays.
    EXPECT_EQ(agent.state(), QProcess::Running);

    EXPECT_EQ(treeState(agentBundle()), bundleBefore);
    EXPECT_TRUE(runAction(QStringLiteral("quit")));
    EXPECT_TRUE(endedCleanly(agent));
    EXPECT_TRUE(unchanged(groupsPath(), groups));
}

}  // namespace
}  // namespace pellora
