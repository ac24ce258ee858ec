/*
 * Shows a grid of three applications on a real display, starts them as separate processes and
 * works the grid with real pointer and key events sent by xdotool. The fixture writes a desktop
 * entry for each application, stores them as one group and builds the grid from it. A test calls
 * showGrid() first and then, if it needs running applications, openAllAndWait(), which hands the
 * keyboard back to the grid's window. Effects arrive through the event loop, so results are mostly
 * polled with waitUntil(). The pids noted by running() are shared with the window count and the
 * clean-up.
 */
#include "panel/AppGridView.h"

#include "panel/MostUsedAppsView.h"
#include "panel/PLAddAppCell.h"
#include "panel/PLAppCell.h"
#include "panel/PLAppIconTile.h"
#include "panel/PLInfoButton.h"
#include "panel/PLToolButton.h"
#include "platform/NotificationCenter.h"
#include "platform/WindowControl.h"
#include "shell/AppChooserDialog.h"
#include "shell/AppLauncher.h"
#include "shell/RunningAppsMonitor.h"
#include "store/ConfigManager.h"
#include "store/Notifications.h"
#include "support/InstalledApplications.h"
#include "support/QtPrinting.h"
#include "support/TestContext.h"
#include "support/Waiting.h"

#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <set>

namespace pellora {
namespace {

using platform::RunningApplicationPtr;

struct TestApp {
    const char* name;
    const char* icon;
};
// Desktop entries with icons of the Adwaita theme, run by the small window program.
constexpr TestApp kApps[] = {
    {"Terminal", "utilities-terminal"},
    {"Calculator", "accessories-calculator"},
    {"Help", "help-browser"},
};

QString identifierOf(const TestApp& app) {
    // The process id keeps the identifiers of two runs at the same time apart; process 4711 would
    // get org.pellora.test.GridTerminal4711.
    return QStringLiteral("org.pellora.test.Grid%1%2")
        .arg(QString::fromUtf8(app.name))
        .arg(QCoreApplication::applicationPid());
}

// A group of real applications in a grid on a real display under openbox, driven by xdotool.
class AppGridDisplayTest : public test::ContextTest {
protected:
    AppGridDisplayTest() {
        QList<AppItem> items;
        for (const TestApp& app : kApps) {
            const QString id = identifierOf(app);
            // The identifier appears three times and must match: as the entry's file name without
            // .desktop, as the window's title and as the bundle identifier of the group's item.
            test::writeDesktopEntry(
                home.dataHome() + QStringLiteral("/applications"), id + QStringLiteral(".desktop"),
                {QStringLiteral("Type=Application"),
                 QStringLiteral("Name=") + QString::fromUtf8(app.name),
                 QStringLiteral("Icon=") + QString::fromUtf8(app.icon),
                 QStringLiteral("Exec=%1 --title %2")
                     .arg(test::testProgram(QStringLiteral("window-app")), id)});
            items.append({QString::fromUtf8(app.name), id});
        }
        ConfigManager::shared().setGroups(
            {AppGroup::created(QStringLiteral("Work"), QStringLiteral("\U0001F4BC"), items)});
        group = ConfigManager::shared().groups().front();
        // The close-all tests use this count to tell that their click reached the grid.
        platform::NotificationCenter::shared().addObserver(
            closePanelNotification, [this](const platform::Notification&) { ++closes; });
    }

    ~AppGridDisplayTest() override {
        for (pid_t pid : seen) {
            ::kill(pid, SIGKILL);
        }
    }

    // Lists the running instances of the group's applications and notes their pids as it goes. The
    // destructor kills what is noted here, and openAllAndWait() finds the applications' windows by
    // it, so a started application has to be listed once before either can know it.
    std::vector<RunningApplicationPtr> running() {
        QSet<QString> ids;
        for (const AppItem& item : group.apps) {
            ids.insert(item.bundleID);
        }
        std::vector<RunningApplicationPtr> apps = AppLauncher::runningApps(ids);
        for (const RunningApplicationPtr& app : apps) {
            seen.insert(app->processIdentifier());
        }
        return apps;
    }

    // The grid in a window of its own, with every icon loaded.
    void showGrid() {
        window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Pellora grid"));
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The grid is a child of the window, which deletes it; the plain pointer is good for as
        // long as the window is.
        grid = new AppGridView(group, true, false, window.get());
        layout->addWidget(grid);
        window->resize(420, 16 + 103 + 16 + 47);
        window->show();
        // A failed ASSERT returns from this helper and not from the test that called it, and it
        // compiles only in a function returning void.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(test::waitUntil([&] {
            for (const PLAppCell* cell : grid->cells()) {
                if (!cell->iconTile()->icon()) {
                    return false;
                }
            }
            return true;
        }));
    }

    static void screenshot(const QString& name) {
        QDir().mkpath(QStringLiteral(PELLORA_SCREENSHOTS_DIR));
        // Window 0 stands for the whole screen, so popovers and dialogs, which are windows of
        // their own, are in the picture too.
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        EXPECT_TRUE(shot.save(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/") + name));
    }

    // Runs xdotool with these arguments while the event loop turns.
    static bool xdotool(const QStringList& arguments) {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!tool.waitForStarted(5000)) {
            return false;
        }
        // QProcess::waitForFinished() would stop this thread's event loop, and the grid could not
        // handle the very input the tool sends. If the ten seconds run out, the QProcess
        // destructor kills the tool.
        const bool finished =
            test::waitUntil([&] { return tool.state() == QProcess::NotRunning; }, 10000);
        return finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

    // Moves the pointer to `widget`'s centre.
    static bool pointAt(const QWidget* widget) {
        // xdotool takes positions on the screen, not in the window, hence the mapping to global
        // coordinates.
        const QPoint centre = widget->mapToGlobal(widget->rect().center());
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                        QString::number(centre.x()), QString::number(centre.y())});
    }

    void openAllAndWait() {
        AppLauncher::openAll(group.apps);
        ASSERT_TRUE(test::waitUntil(
            [&] { return running().size() == static_cast<std::size_t>(group.apps.size()); }));
        // Asks the monitor to read the running list now instead of leaving the cells to wait for
        // its next notice.
        RunningAppsMonitor::shared().refresh();
        // The test windows took the focus as they came up; the grid's window takes it back once
        // they are all painted.
        ASSERT_TRUE(test::waitUntil([&] {
            // Counts windows by the pids that the wait above has put into seen. The count must
            // match exactly, so each test application is expected to show one window.
            int painted = 0;
            for (const auto& info : platform::WindowControl::shared().windows()) {
                painted += seen.count(info.pid) ? 1 : 0;
            }
            return painted == static_cast<int>(group.apps.size());
        }));
        // A condition that stays false makes waitUntil() a plain pause, here 300 ms, during which
        // events are still handled.
        test::waitUntil([] { return false; }, 300);
        ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                             QString::number(window->winId())}));
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    test::ScopedEnvironment environment;
    AppGroup group;
    std::unique_ptr<QWidget> window;
    AppGridView* grid = nullptr;
    int closes = 0;
    std::set<pid_t> seen;
};

TEST_F(AppGridDisplayTest, AGridOfRealApplicationsWithTheirIconsAndRunningMarks) {
    ASSERT_TRUE(platform::WindowControl::shared().available()) << "no EWMH window manager";
    showGrid();
    for (const PLAppCell* cell : grid->cells()) {
        EXPECT_TRUE(cell->isInstalled()) << cell->app().bundleID.toStdString();
        EXPECT_EQ(cell->height(), 103);
    }
    EXPECT_TRUE(grid->toolbar()->isVisible());
    screenshot(QStringLiteral("app-grid.png"));

    openAllAndWait();
    ASSERT_TRUE(test::waitUntil([&] {
        for (const PLAppCell* cell : grid->cells()) {
            if (!cell->isRunning()) {
                return false;
            }
        }
        return true;
    }));
    pointAt(grid->cells()[1]);
    ASSERT_TRUE(test::waitUntil([&] { return grid->cells()[1]->isHovered(); }, 5000));
    test::waitUntil([] { return false; }, 600);  // the spring settles
    screenshot(QStringLiteral("app-grid-running-hovered.png"));

    pointAt(grid->infoButton());
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(test::waitUntil([&] { return grid->showingHint(); }, 5000));
    test::waitUntil([] { return false; }, 300);
    screenshot(QStringLiteral("app-grid-hint.png"));
    // A click inside the popover closes it.
    pointAt(grid->infoButton()->popover());
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(test::waitUntil([&] { return !grid->showingHint(); }, 5000));

    // Opened again, a second click on the button closes it and does not open it anew.
    pointAt(grid->infoButton());
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(test::waitUntil([&] { return grid->showingHint(); }, 5000));
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(test::waitUntil([&] { return !grid->showingHint(); }, 5000));
    // The half second gives a popover that wrongly opens again the time to do so; checked at once,
    // the next two lines could pass too early.
    test::waitUntil([] { return false; }, 500);
    EXPECT_FALSE(grid->showingHint());
    EXPECT_FALSE(grid->infoButton()->popover()->isVisible());
}

TEST_F(AppGridDisplayTest, CtrlClickOnTheCloseAllButtonForceQuitsTheGroup) {
    ASSERT_TRUE(platform::WindowControl::shared().available()) << "no EWMH window manager";
    showGrid();
    openAllAndWait();
    // The monitor sees the key go down: the button reads what a click would do.
    ASSERT_TRUE(pointAt(grid->closeAllButton()));
    // Ctrl goes down in a call of its own and stays down, so the label can be checked before the
    // click and the click still carries the modifier.
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl")}));
    EXPECT_TRUE(test::waitUntil(
        [&] { return grid->closeAllButton()->label() == QStringLiteral("Force Quit All"); }, 5000));
    screenshot(QStringLiteral("app-grid-ctrl.png"));
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    // The display keeps a key pressed by xdotool down after the tool has ended, so it has to be
    // released; the label's return to Hide All below depends on it.
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl")}));
    EXPECT_TRUE(test::waitUntil([&] { return closes == 1; }, 5000));
    EXPECT_TRUE(test::waitUntil([&] { return running().empty(); }));
    EXPECT_TRUE(test::waitUntil(
        [&] { return grid->closeAllButton()->label() == QStringLiteral("Hide All"); }, 5000));
}

// Many window managers move a window on Alt+button 1 and the click never arrives; either way
// nothing more destructive than a polite quit may happen.
TEST_F(AppGridDisplayTest, AltClickOnTheCloseAllButtonQuitsPolitelyIfItArrives) {
    ASSERT_TRUE(platform::WindowControl::shared().available()) << "no EWMH window manager";
    showGrid();
    openAllAndWait();
    const std::vector<RunningApplicationPtr> before = running();
    ASSERT_TRUE(pointAt(grid->closeAllButton()));
    // Press, click and release are one command, so Alt is up again when the tool returns,
    // whichever way the click went.
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("alt"), QStringLiteral("click"),
                         QStringLiteral("1"), QStringLiteral("keyup"), QStringLiteral("alt")}));
    // The result is kept and not asserted, since both outcomes are allowed; it picks the checks
    // below.
    const bool arrived = test::waitUntil([&] { return closes == 1; }, 3000);
    std::cout << "[ note ] Alt+click on the close-all button "
              << (arrived ? "reached the grid" : "was taken by the window manager") << "\n";
    RecordProperty("alt_click_reached_grid", arrived ? "yes" : "no");
    if (arrived) {
        EXPECT_TRUE(test::waitUntil([&] { return running().empty(); }));
    } else {
        // With the click taken elsewhere nothing may have happened: after a pause for late effects
        // the same number of applications runs and none is hidden, which Hide All would have done.
        test::waitUntil([] { return false; }, 500);
        EXPECT_EQ(running().size(), before.size());
        for (const RunningApplicationPtr& app : running()) {
            EXPECT_FALSE(app->isHidden());
        }
    }
}

// Ctrl went down in the grid, then up while another window had the keyboard: shown again, the
// grid reads the keys afresh instead of offering Force Quit All with no key held.
TEST_F(AppGridDisplayTest, KeysReleasedElsewhereAreReadAgainWhenTheToolbarShows) {
    showGrid();
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl")}));
    ASSERT_TRUE(test::waitUntil(
        [&] { return grid->closeAllButton()->label() == QStringLiteral("Force Quit All"); }, 5000));
    window->hide();
    test::waitUntil([] { return false; }, 300);
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl")}));
    EXPECT_EQ(grid->closeAllButton()->label(), QStringLiteral("Force Quit All"))
        << "the release went elsewhere";
    window->show();
    // Read straight after show() without a wait, so the keys have to be read again while the
    // toolbar is being shown, not on some later event.
    EXPECT_EQ(grid->closeAllButton()->label(), QStringLiteral("Hide All"));
}

// The add tile's chooser lists what is installed, system entries included; what is added shows
// in the grid.
TEST_F(AppGridDisplayTest, TheAddTileAddsAnApplicationChosenFromTheInstalledOnes) {
    showGrid();
    pointAt(grid->addCell());
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    // The dialog is looked up by type among the window's children until it is visible and its list
    // has rows, as the list may fill after the dialog appears.
    AppChooserDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        dialog = window->findChild<AppChooserDialog*>();
        return dialog && dialog->isVisible() && dialog->list()->count() > 0;
    }));
    QListWidgetItem* xterm = nullptr;
    for (int row = 0; row < dialog->list()->count(); ++row) {
        if (dialog->list()->item(row)->text() == QStringLiteral("XTerm")) {
            xterm = dialog->list()->item(row);
        }
    }
    ASSERT_TRUE(xterm) << "Debian's xterm entry is listed";
    // The item was found before the search text is set and is used after it, so this relies on
    // filtering to keep the list's items rather than build new ones. XTerm matches "term" whatever
    // the letter case.
    dialog->searchField()->setText(QStringLiteral("term"));
    xterm->setSelected(true);
    test::waitUntil([] { return false; }, 300);
    screenshot(QStringLiteral("choose-apps.png"));
    dialog->addButton()->click();
    // Three applications from the fixture and the chosen one make four; the new one goes last, and
    // the store must hold it as well as the grid.
    ASSERT_TRUE(test::waitUntil([&] { return grid->cells().size() == 4; }));
    EXPECT_EQ(grid->cells().back()->app().bundleID, QStringLiteral("debian-xterm"));
    EXPECT_EQ(ConfigManager::shared().groups().front().apps.size(), 4);
}

TEST_F(AppGridDisplayTest, TheMostUsedPageWithNothingCounted) {
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MostUsedAppsView(&page));
    page.resize(420, 300);
    page.show();
    // Being exposed is enough here because the page gets no input; the tests that click or type
    // wait for an active window instead.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    test::waitUntil([] { return false; }, 300);
    screenshot(QStringLiteral("most-used-empty.png"));
}

}  // namespace
}  // namespace pellora
