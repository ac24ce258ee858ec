/*
 * Drives the group row's context menu with the real pointer: xdotool posts clicks to the X server
 * and they come back to the sidebar as ordinary Qt events. Since they arrive at a time of their
 * own, each step waits for its effect, first for the menu and then for the store. The menu's
 * entries act through the fixture's virtual main queue, so the store waits have to pump that queue
 * themselves.
 */
#include "panel/PLGroupRow.h"
#include "panel/SidebarContextMenu.h"

#include "SidebarFixture.h"
#include "SidebarHarness.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// The group row's menu as a user meets it on a real X server: a right click opens it, a click
// on an entry changes the store, and the sidebar rebuilds its rows under the menu.
class SidebarDisplayTest : public test::SidebarFixture {
protected:
    static void click(QPoint global, int button) {
        // X numbers the buttons 1 for left and 3 for right. The pointer moves and clicks in one
        // xdotool run, and both coordinates are global ones.
        const QStringList arguments{QStringLiteral("mousemove"), QString::number(global.x()),
                                    QString::number(global.y()), QStringLiteral("click"),
                                    QString::number(button)};
        // A failed assertion returns from this helper only; the test itself goes on to its next
        // wait, which then times out.
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
    }

    // Null while no popup is open, and also when the open popup is of another class.
    static SidebarContextMenu* openMenu() {
        return qobject_cast<SidebarContextMenu*>(QApplication::activePopupWidget());
    }

    static QPoint entryCentre(SidebarContextMenu* menu, const QString& title) {
        for (QAction* action : menu->actions()) {
            if (action->text() == title) {
                return menu->mapToGlobal(menu->actionGeometry(action).center());
            }
        }
        ADD_FAILURE() << "no entry " << title.toStdString();
        return {};
    }
};

TEST_F(SidebarDisplayTest, PinAndDeleteFromTheRightClickMenu) {
    setGroups({"Work", "Play"});
    test::SidebarHarness sidebar(store(), platform::ColorScheme::light);
    sidebar.move(100, 100);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    const auto rowCentre = [&](const char* name) {
        PLGroupRow* row = sidebar.row(QString::fromLatin1(name));
        return row->mapToGlobal(row->rect().center());
    };

    // The row is looked up by name at the time of the click, since a rebuild may have replaced it.
    click(rowCentre("Work"), 3);
    ASSERT_TRUE(test::waitUntil([&] { return openMenu() != nullptr; }, 10000));
    QDir().mkpath(QStringLiteral(PELLORA_SCREENSHOTS_DIR));
    openMenu()->grab().save(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/sidebar-menu.png"));
    click(entryCentre(openMenu(), QStringLiteral("Pin")), 1);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // Choosing the entry only queues the change. Without running the queue on each poll
            // the group would stay unpinned until the ten seconds were up.
            dispatch.runMainQueue();
            return store().groups()[0].isPinned;
        },
        10000));
    EXPECT_EQ(openMenu(), nullptr);

    // The answer is scripted before the click because the alert runs inside the queued work: 0 is
    // the first button, Delete.
    alerts.answer(0);
    click(rowCentre("Play"), 3);
    ASSERT_TRUE(test::waitUntil([&] { return openMenu() != nullptr; }, 10000));
    click(entryCentre(openMenu(), QStringLiteral("Delete Group")), 1);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            dispatch.runMainQueue();
            return store().groups().size() == 1;
        },
        10000));
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("Work")});
    EXPECT_EQ(sidebar.row(QStringLiteral("Play")), nullptr);
    ASSERT_EQ(alerts.shown().size(), 1u);
}

}  // namespace
}  // namespace pellora
