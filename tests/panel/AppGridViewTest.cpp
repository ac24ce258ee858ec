/*
 * Exercises the application grid with real Qt widgets and events over fakes for the store, the
 * dispatch queue, the chooser and the journal. A typical test stores groups, builds a shown grid
 * through the fixture, sends it clicks, keys or drops, and then reads the store, the tiles or the
 * journalled calls. Store changes reach the tiles through queued work, so a test runs the queue
 * until idle before it looks at the tiles, and skips that run where it wants to see the state in
 * between. Two value-parameterised suites cover reordering and the choice of operation by modifier
 * keys.
 */
#include "panel/AppGridView.h"

#include "PanelTestContext.h"
#include "fakes/FakeHotKeyCenter.h"
#include "panel/PLAddAppCell.h"
#include "panel/PLAppCell.h"
#include "panel/PLInfoButton.h"
#include "panel/PLToolButton.h"
#include "panel/ReorderPayload.h"
#include "support/QtPrinting.h"

#include <QGridLayout>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace pellora {
namespace {

const QString kA = QStringLiteral("org.example.A");
const QString kB = QStringLiteral("org.example.B");
const QString kC = QStringLiteral("org.example.C");
const QString kD = QStringLiteral("org.example.D");

// GoogleTest builds a new fixture for each test, so stored groups, installed applications and
// journal entries are set up afresh each time.
class AppGridViewTest : public test::PanelTest {
protected:
    // The four applications are installed before a test body runs, so the groups stored there can
    // refer to them.
    AppGridViewTest() { install({kA, kB, kC, kD}); }

    // Gives back a grid that is already shown and has finished its queued work. Showing matters: a
    // Qt widget reports itself visible only when its ancestors are shown, and the toolbar's
    // modifier monitor comes and goes with that visibility. Tests that compute positions rely on
    // the 420 by 400 size.
    std::unique_ptr<AppGridView> grid(const AppGroup& group, bool editable = true) {
        auto made = std::make_unique<AppGridView>(group, editable, false);
        made->resize(420, 400);
        made->show();
        dispatch->runUntilIdle();
        return made;
    }
    // The applications the grid's tiles show, in order.
    static QStringList shown(const AppGridView& view) {
        QStringList ids;
        for (const PLAppCell* cell : view.cells()) {
            ids.append(cell->app().bundleID);
        }
        return ids;
    }
    // Plays a drag by hand: the enter event comes first, as Qt would deliver it, then the drop
    // with the same data. The mime data lives on the stack, so both events must be handled before
    // this returns, which sendEvent guarantees by delivering synchronously. The result is whether
    // the target accepted the drop, not whether the order changed.
    static bool drop(QWidget* target, const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent event(QPointF(10, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }
    // Where the layout put a widget: row and column.
    static std::pair<int, int> cellOf(const AppGridView& view, QWidget* widget) {
        const int index = view.gridLayout()->indexOf(widget);
        // A widget that is not in the layout has index -1, for which Qt leaves these values
        // untouched, so the result is then (-1, -1) and matches no real cell.
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        view.gridLayout()->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        return {row, column};
    }
};

// One drag: the tile of one application is dropped on the tile of another, and the group's stored
// order must become the expected list. The dragged application takes the index its target had, in
// both directions.
struct ReorderCase {
    const char* name;
    QString dragged;
    QString onto;
    QStringList expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. It makes a failure print the case's name instead of the raw bytes.
void PrintTo(const ReorderCase& c, std::ostream* os) {
    *os << c.name;
}

class GridReorder : public AppGridViewTest, public ::testing::WithParamInterface<ReorderCase> {};

TEST_P(GridReorder, ADroppedTileMovesAndTheSameTilesShowTheNewOrder) {
    const AppGroup work = storeGroups({{QStringLiteral("Work"), {kA, kB, kC, kD}}})[0];
    auto view = grid(work);
    // Kept to compare pointers at the end: a reorder must reuse the tile widgets and only change
    // what each one shows.
    const std::vector<PLAppCell*> before = view->cells();
    // Tiles follow the stored order, so the index of an application in that list is also the index
    // of its tile.
    PLAppCell* target = view->cells()[static_cast<std::size_t>(
        QStringList({kA, kB, kC, kD}).indexOf(GetParam().onto))];

    EXPECT_TRUE(drop(target, {*ReorderPayload::url(GetParam().dragged)}));
    // The store has the new order as soon as the drop returns, while the tiles still show the old
    // one. Only the queued work run below brings them up to date, so no tile is changed while its
    // own drop event is being handled.
    EXPECT_EQ(storedIds(work.id), GetParam().expected);
    EXPECT_EQ(shown(*view), (QStringList{kA, kB, kC, kD})) << "not inside the drop";
    dispatch->runUntilIdle();
    EXPECT_EQ(shown(*view), GetParam().expected);
    EXPECT_EQ(view->cells(), before);
}

// Forward: A leaves index 0 and lands at C's index 2, giving B, C, A, D. Backward: D lands at B's
// index 1, giving A, D, B, C. The names become part of the test names, so they must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, GridReorder,
                         ::testing::Values(ReorderCase{"forward", kA, kC, {kB, kC, kA, kD}},
                                           ReorderCase{"backward", kD, kB, {kA, kD, kB, kC}},
                                           ReorderCase{"onto_itself", kA, kA, {kA, kB, kC, kD}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppGridViewTest, MovingAndRemovingFromTheMenuChangeTheStoreAndTheGridAfterwards) {
    const QList<AppGroup> groups =
        storeGroups({{QStringLiteral("Work"), {kA, kB, kC}}, {QStringLiteral("Play"), {kD}}});
    auto view = grid(groups[0]);
    using Action = AppCellModel::MenuEntry::Action;
    // Nothing runs the queue between the two actions, so the second tile still stands for B
    // although A has already left the group. A rebuild in between would make index 1 mean C.
    view->cells()[0]->perform(Action::moveTo, groups[1].id);
    view->cells()[1]->perform(Action::remove);
    dispatch->runUntilIdle();
    EXPECT_EQ(storedIds(groups[0].id), (QStringList{kC}));
    // A moved application goes to the end of the target group, after D.
    EXPECT_EQ(storedIds(groups[1].id), (QStringList{kD, kA}));
    EXPECT_EQ(shown(*view), (QStringList{kC}));
}

// The store changes while the tile's menu still runs its loop, and the queued rebuild gets its
// turn inside that loop: the tile must survive until its menu has returned.
TEST_F(AppGridViewTest, ATileRemovedFromItsOwnMenuIsNotDeletedWhileTheMenuRuns) {
    const AppGroup work = storeGroups({{QStringLiteral("Work"), {kA, kB}}})[0];
    auto view = grid(work);
    // The QPointer turns null by itself when the tile is destroyed, which lets the test observe
    // the deletion without touching freed memory.
    QPointer<PLAppCell> last = view->cells().back();
    bool aliveInsideMenu = false;
    // The context menu event further down does not return until the menu closes, so everything to
    // be done with the open menu is queued here beforehand. The timer fires inside the menu's own
    // event loop.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Remove from Work")) {
                action->trigger();
            }
        }
        // Runs the rebuild that the removal queued, still inside the menu's loop.
        dispatch->runUntilIdle();
        // Deletions posted with deleteLater normally wait for the event loop. Sending them
        // explicitly gives a tile that was released too early its chance to die here, where the
        // test would notice.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        aliveInsideMenu = !last.isNull();
        // Ends the menu's loop, which lets the sendEvent call below return.
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                            last->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(last, &event);
    EXPECT_TRUE(aliveInsideMenu);
    // The store already lacks B, even though the tile lived on until the menu returned.
    EXPECT_EQ(storedIds(work.id), (QStringList{kA}));

    // With the menu gone nothing holds the tile any more, so another round of queued work and
    // posted deletions must destroy it. Keeping it alive for good would fail here.
    dispatch->runUntilIdle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(last.isNull());
    EXPECT_EQ(shown(*view), (QStringList{kA}));
}

TEST_F(AppGridViewTest, ThreeColumnsAndTwoApplicationsMakeOneRowWithTheAddTile) {
    setPopup(3, true);
    const AppGroup work = storeGroups({{QStringLiteral("Work"), {kA, kB}}})[0];
    auto view = grid(work);
    EXPECT_EQ(view->columnCount(), 3);
    EXPECT_EQ(cellOf(*view, view->cells()[0]), std::pair(0, 0));
    EXPECT_EQ(cellOf(*view, view->cells()[1]), std::pair(0, 1));
    // The add tile takes the next free position after the applications, here the third column of
    // the first row. The assertion stops the test before a null tile is used.
    ASSERT_TRUE(view->addCell());
    EXPECT_EQ(cellOf(*view, view->addCell()), std::pair(0, 2));
    // Flexible columns share the width: (420 - 32 - 16) / 3.
    EXPECT_EQ(view->cells()[0]->width(), 124);
    EXPECT_EQ(view->cells()[0]->y(), 16);
}

TEST_F(AppGridViewTest, AutomaticColumnsFollowTheWidth) {
    // A column count of 0 asks for as many columns as the width allows.
    setPopup(0, false);
    const AppGroup work = storeGroups({{QStringLiteral("Work"), {kA, kB, kC, kD}}})[0];
    auto view = grid(work, false);
    view->resize(399, 300);
    // Lets Qt deliver what the resize posted, so the layout is settled before positions are read.
    QApplication::processEvents();
    EXPECT_EQ(view->columnCount(), 4);
    EXPECT_EQ(cellOf(*view, view->cells()[3]), std::pair(0, 3));
    // Eight pixels less cross the threshold between four and three columns. The fourth tile, index
    // 3, then wraps from row 0, column 3 to row 1, column 0.
    view->resize(391, 300);
    QApplication::processEvents();
    EXPECT_EQ(view->columnCount(), 3);
    EXPECT_EQ(cellOf(*view, view->cells()[3]), std::pair(1, 0));
    EXPECT_EQ(view->cells()[3]->y(), 16 + 81 + 18);
}

TEST_F(AppGridViewTest, AnEmptyGroupHasNoToolbarAndOnlyTheAddTileWhenEditable) {
    const AppGroup work = storeGroups({{QStringLiteral("Work"), {}}})[0];
    auto editable = grid(work);
    EXPECT_TRUE(editable->cells().empty());
    ASSERT_TRUE(editable->addCell());
    EXPECT_TRUE(editable->addCell()->isVisible());
    EXPECT_FALSE(editable->toolbar()->isVisible());
    // The monitor lives only as long as the toolbar is visible, and an empty group never shows
    // one.
    EXPECT_FALSE(editable->hasModifierMonitor());

    // The same empty group in a grid that cannot be edited has no add tile at all, so the accessor
    // gives null rather than a hidden widget.
    auto fixed = grid(work, false);
    EXPECT_TRUE(fixed->cells().empty());
    EXPECT_FALSE(fixed->addCell());
    EXPECT_FALSE(fixed->toolbar()->isVisible());
}

TEST_F(AppGridViewTest, TheAddTileOpensTheChooserAndItsAnswerGoesToTheGroupOfTheClick) {
    const QList<AppGroup> groups =
        storeGroups({{QStringLiteral("Work"), {kA}}, {QStringLiteral("Play"), {}}});
    auto view = grid(groups[0]);
    QTest::mouseClick(view->addCell(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    // Must hold before the answer is given below, because the callback exists only once the
    // chooser has been asked.
    ASSERT_EQ(chooser->asked, 1);
    view->setGroup(groups[1]);  // another group shows by the time the user answers
    dispatch->runUntilIdle();
    // Answers the question left open since the click. The chosen application must go to Work,
    // whose add tile was clicked, although the grid now shows Play.
    chooser->pending(true, {entryOf(kB)});
    dispatch->runUntilIdle();
    EXPECT_EQ(storedIds(groups[0].id), (QStringList{kA, kB}));
    EXPECT_TRUE(storedIds(groups[1].id).isEmpty());
}

// One click on the close-all button, with the keys the monitor saw before it and the keys the
// click itself carries. The request is the first word of the journal line expected, as in "hide
// org.example.A 11".
struct ClickCase {
    const char* name;
    Qt::KeyboardModifiers seen;   // what the monitor last saw
    Qt::KeyboardModifiers click;  // what the click carries
    const char* request;
};

void PrintTo(const ClickCase& c, std::ostream* os) {
    *os << c.name;
}

class CloseAllClick : public AppGridViewTest, public ::testing::WithParamInterface<ClickCase> {};

// The operation comes from the click, never from what the monitor last saw of the keys.
TEST_P(CloseAllClick, TheKeysOfTheClickChooseTheOperation) {
    const AppGroup work = storeGroups({{QStringLiteral("Work"), {kA, kB}}})[0];
    auto view = grid(work);
    run(kA, 11);
    // Drops what building the grid and starting the application journalled, so the first entry
    // left is the one the click causes.
    journal()->clear();
    // Only Control is ever pressed beforehand in the table. Its release is never sent, and the
    // label check proves that the monitor did see it, without which the stale case would show
    // nothing.
    if (GetParam().seen.testFlag(Qt::ControlModifier)) {
        QTest::keyPress(view.get(), Qt::Key_Control, Qt::ControlModifier);
        EXPECT_EQ(view->closeAllButton()->label(), QStringLiteral("Force Quit All"));
    }
    QTest::mouseClick(view->closeAllButton(), Qt::LeftButton, GetParam().click, QPoint(8, 8));
    const QStringList journalled = calls();
    ASSERT_FALSE(journalled.isEmpty());
    EXPECT_EQ(journalled.front(), QString::fromUtf8(GetParam().request) + " " + kA + " 11");
    // The panel closes last, after the requests to the applications have gone out.
    EXPECT_EQ(journalled.back(), QStringLiteral("close"));
}

// Control alone forces, Alt alone quits, and both together cancel out to the plain hide. The last
// case has Control seen but not carried by the click, and must hide as well.
INSTANTIATE_TEST_SUITE_P(
    Table, CloseAllClick,
    ::testing::Values(
        ClickCase{"plain", Qt::NoModifier, Qt::NoModifier, "hide"},
        ClickCase{"ctrl", Qt::NoModifier, Qt::ControlModifier, "forceTerminate"},
        ClickCase{"alt", Qt::NoModifier, Qt::AltModifier, "terminate"},
        ClickCase{"both", Qt::NoModifier, Qt::ControlModifier | Qt::AltModifier, "hide"},
        ClickCase{"stale_ctrl_seen_plain_click", Qt::ControlModifier, Qt::NoModifier, "hide"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppGridViewTest, TheMonitorRedrawsTheCloseAllButtonAsKeysGoDownAndUp) {
    const AppGroup work = storeGroups({{QStringLiteral("Work"), {kA}}})[0];
    auto view = grid(work);
    auto face = [&] {
        return view->closeAllButton()->label() + QLatin1Char('/') +
               view->closeAllButton()->symbol();
    };
    // Sent as the window system delivers them: a key's own modifier may or may not be counted.
    auto key = [&](QEvent::Type type, Qt::Key which, Qt::KeyboardModifiers modifiers) {
        // Built by hand because QTest's key helpers would not allow a modifier state that leaves
        // out the key itself.
        QKeyEvent event(type, which, modifiers);
        QApplication::sendEvent(view.get(), &event);
        return face();
    };
    EXPECT_EQ(face(), QStringLiteral("Hide All/eye.slash"));
    // The event carries no modifier, yet the label changes, so the monitor has to add the pressed
    // key itself.
    EXPECT_EQ(key(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier),
              QStringLiteral("Force Quit All/exclamationmark.octagon"));
    EXPECT_EQ(key(QEvent::KeyPress, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier),
              QStringLiteral("Hide All/eye.slash"));
    // The reverse: the release still lists Control, so the monitor must take the released key
    // away. Control and Alt less Control leaves Alt, hence "Quit All".
    EXPECT_EQ(key(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier | Qt::AltModifier),
              QStringLiteral("Quit All/xmark"));
    // Shift takes no part in the choice, so with Alt still held the face stays as it was.
    EXPECT_EQ(key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier | Qt::AltModifier),
              QStringLiteral("Quit All/xmark"));
    EXPECT_EQ(key(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier),
              QStringLiteral("Hide All/eye.slash"));
}

// A hot key pressed over the panel holds the keyboard until its key goes up, and the modifier
// keys let go meanwhile reach none of our windows: the button asks what is held then.
TEST_F(AppGridViewTest, KeysLetGoWhileAHotKeyHeldTheKeyboardRedrawTheCloseAllButton) {
    // Installed before the grid is built, so that the grid listens to this fake's signal.
    auto& hotKeys = installFake<platform::HotKeyCenter, test::FakeHotKeyCenter>();
    const AppGroup work = storeGroups({{QStringLiteral("Work"), {kA}}})[0];
    auto view = grid(work);
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QApplication::sendEvent(view.get(), &alt);
    ASSERT_EQ(view->closeAllButton()->label(), QStringLiteral("Quit All"));

    // Nothing is held as far as the window system knows.
    Q_EMIT hotKeys.releasedWhileHeld();
    // No release event was sent and no queue was run: the signal alone makes the grid read the
    // current modifiers and redraw at once.
    EXPECT_EQ(view->closeAllButton()->label(), QStringLiteral("Hide All"));
    EXPECT_EQ(view->closeAllButton()->symbol(), QStringLiteral("eye.slash"));
}

TEST_F(AppGridViewTest, ShowingAndHidingTheToolbarTenTimesLeavesOneMonitor) {
    const AppGroup work = storeGroups({{QStringLiteral("Work"), {kA}}})[0];
    auto view = grid(work);
    EXPECT_EQ(AppGridView::installedModifierMonitors(), 1);
    // The toolbar's hide takes the monitor away while Qt walks the grid's children to hide
    // them: were it one of them, Qt would go on to the freed monitor.
    const QObjectList children = view->children();
    for (int i = 0; i < 10; ++i) {
        view->hide();
        // The child list must be the same with and without the monitor, which proves that the
        // monitor is not one of the children.
        EXPECT_EQ(view->children(), children);
        EXPECT_EQ(AppGridView::installedModifierMonitors(), 0);
        view->show();
        EXPECT_EQ(AppGridView::installedModifierMonitors(), 1);
    }
    // The group loses its applications: the toolbar goes, and the monitor with it.
    view->setGroup(storeGroups({{QStringLiteral("Work"), {}}})[0]);
    dispatch->runUntilIdle();
    EXPECT_FALSE(view->toolbar()->isVisible());
    EXPECT_EQ(AppGridView::installedModifierMonitors(), 0);
    // The monitor went with the toolbar already, so destroying the grid must not count it off a
    // second time.
    view.reset();
    EXPECT_EQ(AppGridView::installedModifierMonitors(), 0);
}

TEST_F(AppGridViewTest, TheInfoPopoverClosesOnAClickInItOrASecondClickOnTheButton) {
    const AppGroup work = storeGroups({{QStringLiteral("Work"), {kA}}})[0];
    auto view = grid(work);
    PLInfoButton* info = view->infoButton();
    EXPECT_EQ(info->height(), 46);
    QTest::mouseClick(info, Qt::LeftButton);
    ASSERT_TRUE(view->showingHint());
    ASSERT_TRUE(info->popover());
    EXPECT_TRUE(info->popover()->isVisible());
    EXPECT_EQ(PLInfoButton::hintLines(),
              (QStringList{"Close All Button Shortcuts:", "Ctrl + Click = Force Quit",
                           "Alt + Click = Graceful Quit"}));

    QWidget* content = info->popover()->content();
    QTest::mouseClick(content, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(view->showingHint());
    EXPECT_FALSE(info->popover()->isVisible());

    QTest::mouseClick(info, Qt::LeftButton);
    EXPECT_TRUE(view->showingHint());
    // This click lands on the button while its popover is open. It must leave the popover closed,
    // not close it and open it again.
    QTest::mouseClick(info, Qt::LeftButton);
    EXPECT_FALSE(view->showingHint());
    EXPECT_FALSE(info->popover()->isVisible());
}

TEST_F(AppGridViewTest, OpenAllAndStandaloneActThenCloseThePanel) {
    const AppGroup work = storeGroups({{QStringLiteral("Work"), {kA, kB}}})[0];
    auto view = grid(work);
    journal()->clear();
    QTest::mouseClick(view->standaloneButton(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    // Detaching is journalled before the close, and both happen within the click, without running
    // the queue.
    EXPECT_EQ(calls(), (QStringList{"detach Work launch", "close"}));
    journal()->clear();
    QTest::mouseClick(view->openAllButton(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    dispatch->runUntilIdle();
    // Here the order is the other way round: the panel closes first, and the applications open in
    // group order from queued work.
    EXPECT_EQ(calls(), (QStringList{"close", "open file:///apps/" + kA + ".desktop activates",
                                    "open file:///apps/" + kB + ".desktop activates"}));
}

TEST_F(AppGridViewTest, CloseAllClosesThePanelEvenWithNothingRunning) {
    const AppGroup work = storeGroups({{QStringLiteral("Work"), {kA}}})[0];
    auto view = grid(work);
    journal()->clear();
    for (Qt::KeyboardModifiers keys :
         {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier),
          Qt::KeyboardModifiers(Qt::AltModifier)}) {
        QTest::mouseClick(view->closeAllButton(), Qt::LeftButton, keys, QPoint(8, 8));
    }
    dispatch->runUntilIdle();
    // With nothing running there is no request to journal, so each of the three clicks leaves just
    // its close.
    EXPECT_EQ(calls(), (QStringList{"close", "close", "close"}));
}

TEST_F(AppGridViewTest, ARunningSetChangeRedrawsTheMarksWithoutARebuild) {
    const AppGroup work = storeGroups({{QStringLiteral("Work"), {kA, kB}}})[0];
    auto view = grid(work);
    // Created after the grid has settled, so the first build is not counted and any later one
    // would be.
    QSignalSpy rebuilt(view.get(), &AppGridView::rebuilt);
    run(kB, 7);
    dispatch->runUntilIdle();
    EXPECT_FALSE(view->cells()[0]->isRunning());
    EXPECT_TRUE(view->cells()[1]->isRunning());
    EXPECT_EQ(rebuilt.count(), 0);
}

TEST_F(AppGridViewTest, TheStandaloneButtonIsAbsentForMostUsed) {
    AppGroup mostUsed =
        AppGroup::created(QStringLiteral("Most Used"), QStringLiteral("\u2B50"), itemsOf({kA}));
    // The standalone button's absence hangs on this identifier, not on the group's name. The group
    // goes straight to the grid without being stored.
    mostUsed.id = AppGroup::mostUsedID;
    auto view = grid(mostUsed, false);
    EXPECT_TRUE(view->closeAllButton()->isVisible());
    EXPECT_TRUE(view->openAllButton()->isVisible());
    EXPECT_FALSE(view->standaloneButton()->isVisible());
}

// A one-column group's panel leaves the toolbar less room than its labels want: each is cut
// with an ellipsis inside its button and told in full on hover, never cut mid-letter.
TEST_F(AppGridViewTest, LabelsTooLongForTheToolbarAreCutWithAnEllipsis) {
    const AppGroup work = storeGroups({{QStringLiteral("Work"), {kA}}})[0];
    for (const int width : {420, 180}) {
        auto view = grid(work);
        view->resize(width, 400);
        dispatch->runUntilIdle();
        for (PLToolButton* button :
             {view->closeAllButton(), view->openAllButton(), view->standaloneButton()}) {
            const QString shown = button->shownLabel();
            // The label may use the button's width less 38 pixels, so the text is measured in the
            // button's own font against that.
            const int room = button->width() - 38;
            EXPECT_LE(button->fontMetrics().horizontalAdvance(shown), room)
                << width << " " << button->label().toStdString();
            if (width == 420) {
                EXPECT_EQ(shown, button->label());
                EXPECT_EQ(button->toolTip(), QString());
            } else {
                EXPECT_NE(shown, button->label());
                // An empty label is accepted too, for a button so narrow that not even the
                // ellipsis fits.
                EXPECT_TRUE(shown.isEmpty() || shown.endsWith(QChar(0x2026)))
                    << shown.toStdString();
                EXPECT_EQ(button->toolTip(), button->label());
            }
        }
    }
}

TEST_F(AppGridViewTest, TheToolbarIs46HighUnderAHairline) {
    const AppGroup work = storeGroups({{QStringLiteral("Work"), {kA}}})[0];
    auto view = grid(work);
    // One pixel of hairline above the 46 of the buttons, which is why the info button starts at 1
    // inside the toolbar.
    EXPECT_EQ(view->toolbar()->height(), 47);
    // QRect's bottom is the last row inside the rectangle, so a toolbar flush with the grid's
    // lower edge ends at height minus 1.
    EXPECT_EQ(view->toolbar()->geometry().bottom(), view->height() - 1);
    EXPECT_EQ(view->infoButton()->geometry().top(), 1);
}

}  // namespace
}  // namespace pellora
