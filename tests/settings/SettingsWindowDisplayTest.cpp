#include "settings/GroupRow.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsPages.h"
#include "settings/SettingsScene.h"
#include "settings/SettingsSidebarLabel.h"
#include "settings/SettingsView.h"

#include "shell/SettingsWindow.h"
#include "store/ConfigManager.h"
#include "store/SharedDefaults.h"
#include "store/ThemeManager.h"
#include "support/QtPrinting.h"
#include "support/TestContext.h"
#include "support/Waiting.h"
#include "support/Xdotool.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// The settings window as the program makes it, on a real X server with a window manager, the
// real panes and services in a temporary home, driven by the pointer and the keyboard.
class SettingsWindowDisplayTest : public test::ContextTest {
protected:
    SettingsWindowDisplayTest() {
        QList<AppGroup> groups;
        for (const char* name : {"Work", "Play", "Tools"}) {
            groups.append(AppGroup::created(QString::fromLatin1(name), QStringLiteral("⭐")));
        }
        groups[0].apps = {{QStringLiteral("XTerm"), QStringLiteral("xterm")},
                          {QStringLiteral("XClock"), QStringLiteral("xclock")}};
        ConfigManager::shared().setGroups(groups);
        ThemeManager::shared();
        installSettingsScene();
        QDir().mkpath(QStringLiteral(PELLORA_SCREENSHOTS_DIR));
    }

    ~SettingsWindowDisplayTest() override { delete window.data(); }

    SettingsView* view() const { return window->findChild<SettingsView*>(); }

    static QStringList names() {
        QStringList list;
        for (const AppGroup& g : ConfigManager::shared().groups()) {
            list.append(g.name);
        }
        return list;
    }

    static QString at(const QWidget* widget, QPoint point) {
        const QPoint global = widget->mapToGlobal(point);
        return QStringLiteral("%1 %2").arg(global.x()).arg(global.y());
    }

    static bool pointer(const QStringList& steps) {
        QStringList arguments;
        for (const QString& step : steps) {
            arguments.append(step.split(QLatin1Char(' ')));
        }
        return test::xdotool(arguments);
    }

    static bool clickOn(const QWidget* widget, int button = 1) {
        return pointer({QStringLiteral("mousemove ") + at(widget, widget->rect().center()),
                        QStringLiteral("click %1").arg(button)});
    }

    bool titled(const QString& title) {
        return test::waitUntil(
            [&] { return view()->titleLabel()->text() == title && window->windowTitle() == title; },
            10000);
    }

    void screenshot(const QString& name) {
        // The hover fill eases out first.
        QTest::qWait(250);
        ASSERT_TRUE(window->grab().save(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/settings-") +
                                        name + QStringLiteral(".png")));
    }

    GroupRow* row(const QString& name) const {
        for (GroupRow* r : view()->groupRows()) {
            if (r->group().name == name) {
                return r;
            }
        }
        return nullptr;
    }

    void open() {
        window = SettingsWindowRegistry::shared().showOrRaise();
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(view());
    }

    QPointer<QWidget> window;
};

TEST_F(SettingsWindowDisplayTest, OpensAt680By640AndEveryLinkShowsItsPane) {
    open();
    EXPECT_EQ(window->size(), QSize(680, 640));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Groups"));
    EXPECT_EQ(SettingsWindowRegistry::shared().showOrRaise(), window.data());
    screenshot(QStringLiteral("nothing-chosen"));

    for (SettingsSidebarLabel* link : view()->links()) {
        SCOPED_TRACE(link->title().toStdString());
        ASSERT_TRUE(clickOn(link));
        ASSERT_TRUE(titled(link->title()));
        EXPECT_TRUE(link->isSelected());
        ASSERT_NE(view()->page(), nullptr);
        EXPECT_TRUE(view()->page()->isVisible());
        EXPECT_GT(view()->page()->height(), 400);
        screenshot(link->title().toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
    }

    ASSERT_TRUE(clickOn(row(QStringLiteral("Work"))));
    ASSERT_TRUE(titled(QStringLiteral("Work")));
    EXPECT_EQ(view()->subtitleLabel()->text(), QStringLiteral("2 apps"));
    screenshot(QStringLiteral("group"));
}

// Delete from the keyboard and Pin from the row's menu, each as a user does it; the rows are
// made again after each.
TEST_F(SettingsWindowDisplayTest, DeleteAndPinAsAUserDoes) {
    open();
    ASSERT_TRUE(clickOn(row(QStringLiteral("Play"))));
    ASSERT_TRUE(titled(QStringLiteral("Play")));
    ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("Delete")}));
    ASSERT_TRUE(test::waitUntil([] { return names().size() == 2; }, 10000));
    EXPECT_EQ(names(), QStringList({"Work", "Tools"}));
    ASSERT_TRUE(titled(QStringLiteral("Work")));
    // New rows are laid out on a later turn.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QList<GroupRow*> rows = view()->groupRows();
            return rows.size() == 2 && rows[0]->isVisible() &&
                   rows[1]->geometry().top() > rows[0]->geometry().bottom();
        },
        10000));

    // The row's menu runs its own loop: the entry is chosen from inside it, once it shows.
    QString shownEntry;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) {
            return;
        }
        poll.stop();
        menu->grab().save(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/settings-row-menu.png"));
        QAction* pin = menu->actions().front();
        shownEntry = pin->text();
        const QPoint entry = menu->mapToGlobal(menu->actionGeometry(pin).center());
        QProcess::execute(
            QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(entry.x()), QString::number(entry.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    });
    poll.start();
    ASSERT_TRUE(clickOn(row(QStringLiteral("Tools")), 3));
    ASSERT_TRUE(
        test::waitUntil([] { return ConfigManager::shared().groups()[1].isPinned; }, 10000));
    EXPECT_EQ(shownEntry, QStringLiteral("Pin"));
    EXPECT_TRUE(test::waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    screenshot(QStringLiteral("after-changes"));
}

// The Dark theme turns the open window dark at once, and Light back.
TEST_F(SettingsWindowDisplayTest, FollowsTheThemeWhileOpen) {
    open();
    ASSERT_TRUE(clickOn(view()->links()[0]));
    ASSERT_TRUE(titled(QStringLiteral("Theme")));
    const auto sidebarPixel = [&] {
        QCoreApplication::processEvents();
        return window->grab().toImage().pixelColor(5, window->height() - 5);
    };
    EXPECT_GT(sidebarPixel().lightness(), 150);
    sharedDefaults().set(keys::panelTheme, "dark");
    ASSERT_TRUE(test::waitUntil([&] { return sidebarPixel().lightness() < 80; }, 10000));
    screenshot(QStringLiteral("theme-dark"));
    sharedDefaults().set(keys::panelTheme, "light");
    ASSERT_TRUE(test::waitUntil([&] { return sidebarPixel().lightness() > 150; }, 10000));
}

}  // namespace
}  // namespace pellora
