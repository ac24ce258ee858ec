#include "shell/EndToEndFixture.h"

#include "shell/StatusBarController.h"
#include "shell/UsageTracker.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <iostream>
#include <optional>
#include <ostream>

namespace pellora {
namespace {

// One of the test programs that say "ready" once they are up and end when their standard input
// closes. Every line it says is kept.
class HelperProgram {
public:
    HelperProgram(const QString& name, const QStringList& arguments) {
        process_.start(test::testProgram(name), arguments);
        ready_ = nextLine() == QLatin1String("ready");
    }
    ~HelperProgram() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    bool isReady() const { return ready_; }

    // Waits for a line that begins with `prefix`, said since the start.
    bool waitFor(const QString& prefix) {
        for (;;) {
            if (count(prefix) > 0) {
                return true;
            }
            if (nextLine().isNull()) {
                return false;
            }
        }
    }

    // The lines said since the start that begin with `prefix`.
    qsizetype count(const QString& prefix) const {
        qsizetype found = 0;
        for (const QString& line : lines_) {
            found += line.startsWith(prefix) ? 1 : 0;
        }
        return found;
    }

    // The answer to one command: the lines up to "end", notes of the meantime left out.
    QStringList ask(const QString& command) {
        process_.write(command.toUtf8() + '\n');
        QStringList answer;
        for (QString line = nextLine(); !line.isNull() && line != QLatin1String("end");
             line = nextLine()) {
            if (!line.startsWith(QLatin1String("registered ")) &&
                !line.startsWith(QLatin1String("unregistered "))) {
                answer.append(line);
            }
        }
        return answer;
    }

private:
    // The next line, read while the event loop turns; a null text when none came.
    QString nextLine() {
        if (!test::waitUntil([&] {
                return process_.canReadLine() || process_.state() == QProcess::NotRunning;
            }) ||
            !process_.canReadLine()) {
            return {};
        }
        lines_.append(QString::fromUtf8(process_.readLine()).chopped(1));
        return lines_.constLast();
    }

    QProcess process_;
    bool ready_ = false;
    QStringList lines_;
};

// The built program started by each case itself, once the rest of the desktop is there.
class EndToEndStartDisplayTest : public test::EndToEndFixture {
protected:
    bool startsInSetUp() const override { return false; }

    // Escape puts the shown panel away.
    void hidePanel(int patienceMs = 30000) {
        ASSERT_TRUE(test::waitUntil([&] { return panelWindows().size() == 1; }));
        ASSERT_TRUE(test::runToEnd(QStringLiteral("xdotool"),
                                   {QStringLiteral("key"), QStringLiteral("Escape")}));
        ASSERT_TRUE(test::waitUntil([&] { return panelWindows().isEmpty(); }, patienceMs));
    }

    // Every mapped window of any Pellora process.
    static QStringList pelloraWindows() {
        return test::visibleWindows({QStringLiteral("--class"), QStringLiteral("^Pellora$")});
    }
};

// The tray item's Groups brings the panel up; a second start hands over to the running
// program and leaves no trace of its own: no file, no tray item, no window.
TEST_F(EndToEndStartDisplayTest, TrayShowsThePanelAndASecondStartHandsOverToTheFirst) {
    HelperProgram tray(QStringLiteral("tray-host"), {});
    ASSERT_TRUE(tray.isReady());
    startProgram();
    ASSERT_TRUE(tray.waitFor(QStringLiteral("registered ")));
    ASSERT_TRUE(test::waitUntil([&] { return panelWindows().size() == 1; }));
    screenshot(QStringLiteral("end-to-end-4-started.png"));

    hidePanel();
    screenshot(QStringLiteral("end-to-end-4-hidden.png"));
    EXPECT_EQ(tray.ask(QStringLiteral("click Groups")),
              QStringList{QStringLiteral("clicked Groups")});
    ASSERT_TRUE(test::waitUntil([&] { return panelWindows().size() == 1; }));
    screenshot(QStringLiteral("end-to-end-4-tray-groups.png"));
    hidePanel();

    QFile groups(groupsPath());
    ASSERT_TRUE(groups.open(QIODevice::ReadOnly));
    const QByteArray groupsBefore = groups.readAll();
    groups.close();
    const QDateTime writtenBefore = QFileInfo(groupsPath()).lastModified();

    QProcess second;
    second.setWorkingDirectory(QDir::homePath());
    QElapsedTimer clock;
    clock.start();
    second.start(test::kPelloraExecutable, {});
    ASSERT_TRUE(second.waitForStarted(5000));
    // A bound for a start that never hands over, not a measure of speed.
    ASSERT_TRUE(test::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 10000));
    std::cout << "second start ended after " << clock.elapsed() << " ms\n";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardError().toStdString(), "");

    // The first shows its panel.
    ASSERT_TRUE(test::waitUntil([&] { return panelWindows().size() == 1; }));
    screenshot(QStringLiteral("end-to-end-4-second-start.png"));
    EXPECT_EQ(pelloraWindows(), panelWindows());

    ASSERT_TRUE(groups.open(QIODevice::ReadOnly));
    EXPECT_EQ(groups.readAll(), groupsBefore);
    EXPECT_EQ(QFileInfo(groupsPath()).lastModified(), writtenBefore);
    // Nor was it a launch of an application to count, once the counts are saved.
    QTest::qWait(static_cast<int>(UsageTracker::countsSaveDelay * 1000) + 1000);
    QFile usage(home.dataHome() + QStringLiteral("/Pellora/usage-stats.json"));
    if (usage.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(usage.readAll().contains(test::kPelloraBusName.toUtf8()));
    }
    screenshot(QStringLiteral("end-to-end-4-most-used.png"));
    // After a round trip to the tray, every registration it saw has been said.
    EXPECT_FALSE(tray.ask(QStringLiteral("item")).isEmpty());
    EXPECT_EQ(tray.count(QStringLiteral("registered ")), 1);
    EXPECT_TRUE(program.state() == QProcess::Running);
}

// Desktop services that own their names and never answer.
struct SilentServices {
    const char* name;
    QStringList busNames;
};

void PrintTo(const SilentServices& services, std::ostream* out) {
    *out << services.name;
}

class EndToEndSilentServicesDisplayTest : public EndToEndStartDisplayTest,
                                          public ::testing::WithParamInterface<SilentServices> {};

// With services that hold their calls and no system bus at all, start-up does not wait for them.
TEST_P(EndToEndSilentServicesDisplayTest, PanelMapsWithoutWaitingForThem) {
    HelperProgram silent(QStringLiteral("silent-services"), GetParam().busNames);
    ASSERT_TRUE(silent.isReady());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                       QStringLiteral("unix:path=%1/no-system-bus").arg(QDir::tempPath()));
    program.setProcessEnvironment(environment);

    QElapsedTimer clock;
    clock.start();
    startProgram();
    // D-Bus gives up on a call after 25 s; a start that waited on one would miss this bound,
    // which is no measure of speed.
    ASSERT_TRUE(test::waitUntil([&] { return panelWindows().size() == 1; }, 15000));
    std::cout << "panel mapped after " << clock.elapsed() << " ms\n";
    screenshot(QStringLiteral("end-to-end-6-silent-%1.png").arg(GetParam().name));
    // Nor later, once the services' questions are given up (the program says nothing of them):
    // the panel still goes away on Escape well before D-Bus would give up a call.
    QTest::qWait(StatusBarController::trayPatienceMs + 1000);
    hidePanel(15000);
}

INSTANTIATE_TEST_SUITE_P(
    Services, EndToEndSilentServicesDisplayTest,
    ::testing::Values(SilentServices{"portalAndFileManager",
                                     {QStringLiteral("org.freedesktop.portal.Desktop"),
                                      QStringLiteral("org.freedesktop.FileManager1")}},
                      SilentServices{"trayWatcher",
                                     {QStringLiteral("org.kde.StatusNotifierWatcher")}}),
    [](const ::testing::TestParamInfo<SilentServices>& info) {
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace pellora
