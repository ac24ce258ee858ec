/*
 * Builds a real GroupTabView over stored groups and checks its sidebar, pages, drops, deletions
 * and theme. A test stores its groups, calls shown() to build and settle the view, acts through
 * clicks, notices, menus or synthetic drops, and compares rows and page with the shared
 * ConfigManager. Selection takes effect in place, but rows are added or removed on a queued turn,
 * so tests run the dispatch queue before reading those changes. Posted sizes are recorded as well,
 * to catch resizes the panel should not ask for.
 */
#include "panel/GroupTabView.h"

#include "PanelTestContext.h"
#include "PostedSizes.h"
#include "fakes/FakeAlerts.h"
#include "fakes/FakeSystemAppearance.h"
#include "panel/AppGridView.h"
#include "panel/ColorSchemeKey.h"
#include "panel/EmptyGroupsPlaceholder.h"
#include "panel/MostUsedAppsView.h"
#include "panel/PLGroupRow.h"
#include "panel/PLMostUsedRow.h"
#include "panel/PLSettingsButton.h"
#include "panel/SidebarContextMenu.h"
#include "panel/SidebarHeaderButton.h"
#include "panel/ThemedLabel.h"
#include "store/PLThemeKey.h"
#include "store/SharedDefaults.h"
#include "store/ThemeManager.h"
#include "support/QtPrinting.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace pellora {
namespace {

class GroupTabViewTest : public test::PanelTest {
protected:
    GroupTabViewTest() {
        alerts = &installFake<Alerts, test::FakeAlerts>();
        appearance = &installFake<platform::SystemAppearance, test::FakeSystemAppearance>();
    }

    // The view at the panel's fallback size, on screen.
    std::unique_ptr<GroupTabView> shown() {
        // Returns once queued work and pending events have run. It uses EXPECT because gtest's
        // ASSERT macros cannot be used in a function that returns a value.
        auto view = std::make_unique<GroupTabView>();
        view->resize(600, 340);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        dispatch->runMainQueue();
        QApplication::processEvents();
        return view;
    }
    // Takes the first match in the store, so names have to be unique within a test. A name that is
    // not stored gives a null id.
    QUuid idOf(const QString& name) const {
        for (const AppGroup& group : ConfigManager::shared().groups()) {
            if (group.name == name) {
                return group.id;
            }
        }
        return {};
    }
    // A page that is not an app grid gives a null id, so comparing with a stored group's id also
    // checks the kind of page.
    static QUuid pageGroup(const GroupTabView& view) {
        auto* grid = qobject_cast<AppGridView*>(view.page());
        return grid ? grid->group().id : QUuid();
    }
    // The title has to match exactly. ADD_FAILURE records a miss without leaving the function,
    // hence the null return.
    static QAction* entry(SidebarContextMenu* menu, const QString& title) {
        for (QAction* action : menu->actions()) {
            if (action->text() == title) {
                return action;
            }
        }
        ADD_FAILURE() << "no entry " << title.toStdString();
        return nullptr;
    }
    // A drop from another process: the list as its sender wrote it. (Qt's own QMimeData
    // would decode and re-encode it, lower-casing every scheme.)
    class RawUriList : public QMimeData {
    public:
        explicit RawUriList(QByteArray raw) : raw_(std::move(raw)) {}
        QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }

    protected:
        // Returns the bytes unchanged for the one format on offer, so the row sees the sender's
        // own spelling of the scheme.
        QVariant retrieveData(const QString& format, QMetaType) const override {
            return format == QStringLiteral("text/uri-list") ? QVariant(raw_) : QVariant();
        }

    private:
        QByteArray raw_;
    };
    // Drops on the row's centre and tells whether the drop was accepted. The drag enter has to
    // come first, because QApplication passes a drop to the widget that accepted the enter.
    // sendEvent returns after handling, so the events and their data can live on the stack.
    static bool drop(QWidget* row, const QByteArray& uriList) {
        RawUriList data(uriList);
        const QPoint at = row->rect().center();
        QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &enter);
        QDropEvent dropped(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &dropped);
        return dropped.isAccepted();
    }

    test::FakeAlerts* alerts = nullptr;
    test::FakeSystemAppearance* appearance = nullptr;
    test::PostedSizes recorded;
    QList<QSizeF>& posts = recorded.sizes;
};

// The sidebar goes from 200 to 44 and the content from 399 to 555. The panel keeps its own size,
// so no size may be posted.
TEST_F(GroupTabViewTest, CollapsingTheSidebarGivesTheContent156AndPostsNothing) {
    storeGroups({{QStringLiteral("Work"), {QStringLiteral("org.example.mail")}}});
    auto view = shown();
    EXPECT_EQ(view->sidebar()->width(), 200);
    const int expandedContent = view->contentArea()->width();
    EXPECT_EQ(expandedContent, 600 - 200 - 1);
    // Forgets the size posted while the view was built, leaving just what the toggle causes.
    posts.clear();

    view->header()->toggle()->click();
    QApplication::processEvents();
    EXPECT_FALSE(view->model().isSidebarExpanded());
    EXPECT_EQ(view->sidebar()->width(), 44);
    EXPECT_EQ(view->contentArea()->width(), expandedContent + 156);
    EXPECT_TRUE(posts.isEmpty());
    for (PLGroupRow* row : view->rows()) {
        EXPECT_FALSE(row->isExpanded());
    }
    EXPECT_FALSE(view->mostUsedRow()->isExpanded());
    EXPECT_FALSE(view->settingsButton()->isExpanded());

    view->header()->toggle()->click();
    QApplication::processEvents();
    EXPECT_EQ(view->contentArea()->width(), expandedContent);
}

// Selects by digit, by id and by click. Each must swap the page while the row widgets stay the
// same objects.
TEST_F(GroupTabViewTest, DigitsIdentifiersAndRowsSelectInPlace) {
    setPopup(4, true);
    storeGroups({{QStringLiteral("Work"),
                  {QStringLiteral("org.example.a"), QStringLiteral("org.example.b"),
                   QStringLiteral("org.example.c"), QStringLiteral("org.example.d"),
                   QStringLiteral("org.example.e")}},
                 {QStringLiteral("Play"), {}}});
    auto view = shown();
    EXPECT_EQ(posts, (QList<QSizeF>{{600, 340}}));
    EXPECT_TRUE(view->mostUsedRow()->isSelected());
    EXPECT_NE(qobject_cast<MostUsedAppsView*>(view->page()), nullptr);
    // Kept for the comparison at the end: equal pointers show that the rows were updated in place.
    const std::vector<PLGroupRow*> rows = view->rows();

    platform::NotificationCenter::shared().post(selectGroupShortcutNotification,
                                                {{notificationKeys::digit, 2}});
    EXPECT_EQ(pageGroup(*view), idOf(QStringLiteral("Play")));
    EXPECT_TRUE(view->row(idOf(QStringLiteral("Play")))->isSelected());
    EXPECT_FALSE(view->mostUsedRow()->isSelected());
    // Both groups ask for the same width but not the same height: 300 for the empty Play, 302.5
    // for Work with its five apps.
    EXPECT_EQ(posts.last(), QSizeF(592.5, 300));

    platform::NotificationCenter::shared().post(
        selectGroupByIDNotification, {{notificationKeys::id, idOf(QStringLiteral("Work"))}});
    EXPECT_EQ(pageGroup(*view), idOf(QStringLiteral("Work")));
    EXPECT_EQ(posts.last(), QSizeF(592.5, 302.5));

    view->row(idOf(QStringLiteral("Play")))->click();
    EXPECT_EQ(pageGroup(*view), idOf(QStringLiteral("Play")));
    EXPECT_FALSE(view->row(idOf(QStringLiteral("Work")))->isSelected());
    // Selection never rebuilt a row.
    EXPECT_EQ(view->rows(), rows);
    EXPECT_EQ(view->rows()[0]->hint()->text(), QStringLiteral("Ctrl+1"));
}

// The menu entry only queues the question, so nothing changes while the menu is still handling its
// action. The queue run then asks, deletes Work and selects the group that is left.
TEST_F(GroupTabViewTest, DeletingTheSelectedGroupFromItsMenuRepairsOnALaterTurn) {
    storeGroups({{QStringLiteral("Work"), {}}, {QStringLiteral("Play"), {}}});
    auto view = shown();
    QPointer<PLGroupRow> work = view->row(idOf(QStringLiteral("Work")));
    work->click();
    // The reply is prepared before the question comes up. For this alert 0 deletes and 1, used
    // further down, cancels.
    alerts->answer(0);
    entry(work->makeContextMenu(), QStringLiteral("Delete Group"))->trigger();
    EXPECT_EQ(ConfigManager::shared().groups().size(), 2) << "changed inside the menu";
    dispatch->runMainQueue();
    ASSERT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(alerts->shown().front().message, QStringLiteral("Delete “Work”?"));
    EXPECT_EQ(alerts->shown().front().parent.data(), view.get());
    EXPECT_EQ(ConfigManager::shared().groups().size(), 1);
    EXPECT_EQ(pageGroup(*view), idOf(QStringLiteral("Play")));
    QApplication::processEvents();
    ASSERT_EQ(view->rows().size(), 1u);
    EXPECT_TRUE(view->rows().front()->isSelected());
    EXPECT_EQ(view->rows().front()->hint()->text(), QStringLiteral("Ctrl+1"));

    // Cancel keeps the group; deleting the last one leaves the placeholder with Most Used off.
    alerts->answer(1);
    view->rows().front()->confirmDelete();
    EXPECT_EQ(ConfigManager::shared().groups().size(), 1);
    // With Most Used off and the last group gone, there is nothing left to select, which leads to
    // the placeholder. The value is written to the defaults, so the settings have to reload it.
    sharedDefaults().set(keys::popupShowsMostUsed, platform::PropertyList(false));
    PopupSettings::shared().reload();
    alerts->answer(0);
    view->rows().front()->confirmDelete();
    dispatch->runMainQueue();
    QApplication::processEvents();
    EXPECT_TRUE(view->rows().empty());
    EXPECT_FALSE(view->mostUsedRow()->isVisible());
    EXPECT_NE(qobject_cast<EmptyGroupsPlaceholder*>(view->page()), nullptr);
}

// The row's own call changes the store; the rows change only on a later turn.
TEST_F(GroupTabViewTest, ARowThatDeletesItsGroupIsRemovedOnALaterTurn) {
    storeGroups({{QStringLiteral("Work"), {}}, {QStringLiteral("Play"), {}}});
    auto view = shown();
    const std::vector<PLGroupRow*> before = view->rows();
    QPointer<PLGroupRow> work = view->row(idOf(QStringLiteral("Work")));
    // Removal takes three steps: this call changes the store, the queue run takes the row out of
    // the view, and Qt's deferred delete destroys it. The row is therefore still alive when its
    // own method returns.
    work->deleteGroup();
    EXPECT_EQ(view->rows(), before);
    EXPECT_TRUE(work);
    dispatch->runMainQueue();
    ASSERT_EQ(view->rows().size(), 1u);
    EXPECT_EQ(view->rows().front()->group().name, QStringLiteral("Play"));
    // Deferred deletes wait for an event loop, and none runs here, so they are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(work);
}

// An accepted drop must take the tile out of Work as well as put it into Play, and must not
// destroy the row whose event handler is still running.
TEST_F(GroupTabViewTest, ADropMovesTheTileAndTheRowOutlivesItsOwnDrop) {
    install({QStringLiteral("org.example.mail"), QStringLiteral("org.example.web")});
    storeGroups({{QStringLiteral("Work"),
                  {QStringLiteral("org.example.mail"), QStringLiteral("org.example.web")}},
                 {QStringLiteral("Play"), {}}});
    auto view = shown();
    view->row(idOf(QStringLiteral("Work")))->click();
    QPointer<PLGroupRow> play = view->row(idOf(QStringLiteral("Play")));

    EXPECT_FALSE(drop(play, "file:///home/user/notes.txt\r\n"));
    // The scheme is matched with its case, so the upper-case form is refused; this is why the list
    // has to reach the row unaltered.
    EXPECT_FALSE(drop(play, "X-PELLORA-REORDER:org.example.web\r\n"));
    EXPECT_EQ(storedIds(idOf(QStringLiteral("Play"))), QStringList());

    EXPECT_TRUE(drop(play, "x-pellora-reorder:org.example.web\r\n"));
    EXPECT_EQ(storedIds(idOf(QStringLiteral("Play"))),
              QStringList{QStringLiteral("org.example.web")});
    EXPECT_EQ(storedIds(idOf(QStringLiteral("Work"))),
              QStringList{QStringLiteral("org.example.mail")});
    ASSERT_TRUE(play);
    EXPECT_FALSE(view->dropRing(play->group().id)->isVisible());
    dispatch->runMainQueue();
    QApplication::processEvents();
    // The selection stays on the source group and does not follow the tile.
    EXPECT_EQ(pageGroup(*view), idOf(QStringLiteral("Work")));
}

// In a drag from one row to the next, the new row's enter can come before the old row's leave. The
// late false for Work must clear the target only if it is still Work, so Play keeps its ring.
TEST_F(GroupTabViewTest, TheDropRingFollowsTheTarget) {
    storeGroups({{QStringLiteral("Work"), {}}, {QStringLiteral("Play"), {}}});
    auto view = shown();
    const QUuid work = idOf(QStringLiteral("Work"));
    const QUuid play = idOf(QStringLiteral("Play"));
    view->model().setDropTarget(true, work);
    view->model().setDropTarget(true, play);
    view->model().setDropTarget(false, work);
    EXPECT_FALSE(view->dropRing(work)->isVisible());
    EXPECT_TRUE(view->dropRing(play)->isVisible());
    EXPECT_EQ(view->dropRing(play)->geometry(), view->row(play)->rowRect());
}

// The store, the digit and the selection change within the click; the new row is read only after
// the queue has run.
TEST_F(GroupTabViewTest, TheHeadersFormAddsAndSelectsAGroup) {
    storeGroups({{QStringLiteral("Work"), {}}});
    auto view = shown();
    QPushButton* add = nullptr;
    // Set before the add button is clicked, because that click needs the factory. The handler
    // copies onAdd, since the parameter is gone once the factory returns.
    view->setNewGroupFormFactory(
        [&add](std::function<void(const AppGroup&)> onAdd, std::function<void()>) {
            auto* form = new QWidget;
            form->setMinimumSize(200, 80);
            add = new QPushButton(QStringLiteral("Add Group"), form);
            QObject::connect(add, &QPushButton::clicked, [onAdd] {
                onAdd(AppGroup::created(QStringLiteral("New"), QStringLiteral("📁")));
            });
            return form;
        });
    view->header()->addButton()->click();
    ASSERT_NE(add, nullptr);
    add->click();
    EXPECT_EQ(ConfigManager::shared().groups().size(), 2);
    const QUuid made = idOf(QStringLiteral("New"));
    EXPECT_EQ(view->model().selection(), SidebarSelection::group(made));
    // Work was stored without a digit, so the lowest free one is 1.
    EXPECT_EQ(ConfigManager::shared().groupShortcuts().value(1), made);
    EXPECT_FALSE(view->header()->showsNewGroup());
    dispatch->runMainQueue();
    QApplication::processEvents();
    ASSERT_NE(view->row(made), nullptr);
    EXPECT_TRUE(view->row(made)->isSelected());
}

// The fake's scheme changes first and reload then picks it up. The change has to reach both a row
// and the page of a view already on screen.
TEST_F(GroupTabViewTest, AThemeChangeReachesEveryViewBelow) {
    storeGroups({{QStringLiteral("Work"), {}}});
    auto view = shown();
    EXPECT_EQ(plTheme(view->rows().front()), PLTheme::lightSolid());
    appearance->setColorScheme(ColorScheme::dark);
    ThemeManager::shared().reload();
    EXPECT_EQ(plTheme(view->rows().front()), PLTheme::darkSolid());
    EXPECT_EQ(colorScheme(view->page()), ColorScheme::dark);
    EXPECT_EQ(posts.size(), 1) << "a theme change posts no size";
}

// Pictures to look at, light and dark, not compared with anything.
TEST_F(GroupTabViewTest, Screenshots) {
    install({QStringLiteral("org.example.mail"), QStringLiteral("org.example.web"),
             QStringLiteral("org.example.notes")});
    setPopup(4, true);
    storeGroups({{QStringLiteral("Work"),
                  {QStringLiteral("org.example.mail"), QStringLiteral("org.example.web"),
                   QStringLiteral("org.example.notes")}},
                 {QStringLiteral("<b>Play</b> & co"), {}}});
    QList<AppGroup> groups = ConfigManager::shared().groups();
    groups[1].isPinned = true;
    ConfigManager::shared().setGroups(groups);
    // QImage::save does not create missing folders.
    QDir().mkpath(QStringLiteral(PELLORA_SCREENSHOTS_DIR));
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        appearance->setColorScheme(scheme);
        ThemeManager::shared().reload();
        auto view = shown();
        view->row(idOf(QStringLiteral("Work")))->click();
        // The desired size depends on the selected page, so it is read after the click; toSize
        // rounds it to the whole pixels a QWidget needs.
        view->resize(view->model().desiredPanelSize().toSize());
        dispatch->runMainQueue();
        // The rows' selection blends are done.
        QTest::qWait(300);
        const QImage shot = view->grab().toImage();
        EXPECT_TRUE(shot.save(QStringLiteral(PELLORA_SCREENSHOTS_DIR "/panel-content-%1.png")
                                  .arg(scheme == ColorScheme::dark ? QStringLiteral("dark")
                                                                   : QStringLiteral("light"))));
    }
}

}  // namespace
}  // namespace pellora
