/*
 * Checks one application tile of the panel: its height, clicks, menu, drops and background
 * lookups. cell() makes and shows a tile whose icon and installed lookups are still pending;
 * settle() lets them answer, so what a test sees before and after that call can differ. The
 * effects on the desktop and the panel are read as text from calls(), in the order they happened.
 * One test holds the lookups back and finishes them one by one to choose the order of the answers.
 */
#include "panel/PLAppCell.h"

#include "PanelTestContext.h"
#include "panel/PLAddAppCell.h"
#include "panel/PLAppIconTile.h"
#include "panel/ReorderPayload.h"
#include "support/QtPrinting.h"

#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace pellora {
namespace {

const QString kA = QStringLiteral("org.example.Alpha");
const QString kB = QStringLiteral("org.example.Beta");

QString open(const QString& bundleID, const QString& rest = QStringLiteral(" activates")) {
    return QStringLiteral("open file:///apps/") + bundleID + QStringLiteral(".desktop") + rest;
}

class PLAppCellTest : public test::PanelTest {
protected:
    std::unique_ptr<PLAppCell> cell(const QString& bundleID, bool showsTitle = true,
                                    bool editable = true) {
        auto made = std::make_unique<PLAppCell>(AppItem{nameOf(bundleID), bundleID}, work.id,
                                                work.name, editable, showsTitle);
        // Only the width is given; the height is the one the tile fixed for itself, which the
        // height test relies on.
        made->resize(92, made->height());
        made->show();
        return made;
    }
    // Lets the background lookups of the tiles answer.
    void settle() { dispatch->runUntilIdle(); }

    // A drop of `urls` on the tile, as the drag-and-drop machinery delivers it; whether taken.
    static bool drop(QWidget* target, const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        // The enter event goes first, as in a real drag, so that the tile can judge the data
        // before the drop. Only the acceptance of the drop itself is reported.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }

    // Stored anew for each test before its body runs, so cell() can take the group's identifier
    // and name from it.
    AppGroup work = storeGroups({{QStringLiteral("Work"), {kA, kB}}})[0];
};

TEST_F(PLAppCellTest, HeightsAreFixedWhateverRunsAndTheAddTileMatches) {
    install({kA});
    for (bool showsTitle : {true, false}) {
        const int expected = showsTitle ? 103 : 81;
        auto tile = cell(kA, showsTitle);
        EXPECT_EQ(tile->height(), expected);
        // Adding the flag gives the numbers 101 and 100, so the two rounds start different
        // instances.
        run(kA, 100 + showsTitle);
        settle();
        EXPECT_TRUE(tile->isRunning());
        EXPECT_EQ(tile->height(), expected);
        tile->setShowsTitle(!showsTitle);
        // Switching the title on or off moves the height by 22, from 103 to 81 or back, and this
        // is the one thing here that may change it.
        EXPECT_EQ(tile->height(), showsTitle ? 81 : 103);

        PLAddAppCell add(showsTitle, {});
        EXPECT_EQ(add.height(), expected);
    }
}

TEST_F(PLAppCellTest, AClickLaunchesAndClosesThePanel) {
    install({kA});
    auto tile = cell(kA);
    settle();
    QTest::mouseClick(tile.get(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    // The launch comes before the close, and the comparison holds both to that order.
    EXPECT_EQ(calls(), (QStringList{open(kA), QStringLiteral("close")}));
}

TEST_F(PLAppCellTest, TheMenusOpenLaunchesAndLeavesThePanelOpen) {
    install({kA});
    auto tile = cell(kA);
    settle();
    // The caller owns the menu that makeContextMenu() returns.
    std::unique_ptr<QMenu> menu(tile->makeContextMenu());
    QAction* openEntry = menu->actions().value(0);
    ASSERT_TRUE(openEntry);
    EXPECT_EQ(openEntry->text(), QStringLiteral("Open"));
    openEntry->trigger();
    // Unlike a click on the tile, the entry adds no "close" line.
    EXPECT_EQ(calls(), (QStringList{open(kA)}));
}

TEST_F(PLAppCellTest, AMissingApplicationsTileIgnoresClicksAndRefusesFiles) {
    auto tile = cell(kA);
    EXPECT_TRUE(tile->isInstalled()) << "a tile is whole until the check has answered";
    settle();
    EXPECT_FALSE(tile->isInstalled());
    EXPECT_EQ(tile->presentation().iconOpacity, 0.35);
    // The click and the drop both come after settle(): until the check has answered, the tile
    // still counts as installed.
    QTest::mouseClick(tile.get(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    EXPECT_FALSE(drop(tile.get(), {QUrl::fromLocalFile(QStringLiteral("/home/u/doc.txt"))}));
    EXPECT_TRUE(calls().isEmpty()) << calls().join(QStringLiteral("; ")).toStdString();
}

TEST_F(PLAppCellTest, DroppedFilesOpenWithTheApplicationAndThePanelCloses) {
    install({kA});
    auto tile = cell(kA);
    settle();
    const QUrl doc = QUrl::fromLocalFile(QStringLiteral("/home/u/doc.txt"));
    // The drop mixes a local file with a web address. Only the file is passed to the application,
    // and the drop as a whole is still taken.
    EXPECT_TRUE(drop(tile.get(), {doc, QUrl(QStringLiteral("https://example.com/"))}));
    // The highlight set while files hover must be gone once they are dropped.
    EXPECT_FALSE(tile->isFileTargeted());
    EXPECT_EQ(calls(), (QStringList{open(kA, QStringLiteral(" file:///home/u/doc.txt activates")),
                                    QStringLiteral("close")}));
}

TEST_F(PLAppCellTest, TheMenuActsOnTheRunningInstanceOrDoesNothing) {
    install({kA});
    auto tile = cell(kA);
    settle();
    using Action = AppCellModel::MenuEntry::Action;
    // Quit by the time the entry is chosen: nothing.
    for (Action action : {Action::showAllWindows, Action::hide, Action::quit, Action::forceQuit}) {
        // The tile has been settled but nothing runs yet, so there is no instance for these
        // entries to act on.
        tile->perform(action);
    }
    EXPECT_TRUE(calls().isEmpty());
    run(kA, 42);
    for (Action action : {Action::showAllWindows, Action::hide, Action::quit, Action::forceQuit,
                          Action::revealInFiles}) {
        tile->perform(action);
    }
    // Showing all windows takes two calls, unhide and then activate, so the first of the five
    // actions gives the first two lines. Revealing uses the desktop file and not the instance
    // number.
    EXPECT_EQ(calls(), (QStringList{"unhide " + kA + " 42", "activate " + kA + " 42 all",
                                    "hide " + kA + " 42", "terminate " + kA + " 42",
                                    "forceTerminate " + kA + " 42",
                                    "reveal file:///apps/" + kA + ".desktop"}));
}

// A lookup still running for the application that held the place must not decide for the one
// that holds it now, whichever answers last.
TEST_F(PLAppCellTest, ResultsForTheApplicationThatHeldThePlaceBeforeAreDropped) {
    test::HeldDispatch& held = *dispatch;
    // From here background work is kept in a list, and finish() completes one entry of it by
    // index.
    held.holding = true;
    const QString red = home.root() + QStringLiteral("/red.png");
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(red));
    workspace->install(kA, entryOf(kA), {red, {}});  // installed, with a red icon; B is missing

    auto tile = cell(kA);            // A's icon and installed lookups start
    tile->setApp({nameOf(kB), kB});  // a reorder brings B into this place: B's start
    // Two lookups for each application: entries 0 and 1 belong to A, 2 and 3 to B.
    ASSERT_EQ(held.held.size(), 4u);
    held.finish(2);  // B answers first
    held.finish(3);
    EXPECT_FALSE(tile->isInstalled());
    held.finish(0);  // then A's answers arrive
    held.finish(1);

    EXPECT_FALSE(tile->isInstalled());
    ASSERT_TRUE(tile->iconTile()->icon());
    EXPECT_EQ(tile->iconTile()->bundleID(), kB);
    // A's image is red all over, so a red centre pixel would mean that its late answer had
    // replaced B's icon.
    EXPECT_NE(tile->iconTile()->icon()->pixelColor(32, 32), QColor(Qt::red));
    EXPECT_TRUE(IconProvider::shared().cachedIcon(kA)) << "A's icon was loaded all the same";
}

TEST_F(PLAppCellTest, ATileGoneBeforeItsLookupsAnswerIsLeftAlone) {
    install({kA});
    // Taken out of the unique_ptr so that the test can delete the tile while its lookups are
    // pending. The QPointer turns null when the tile is destroyed.
    QPointer<PLAppCell> watched = cell(kA).release();
    delete watched.data();
    settle();
    EXPECT_TRUE(watched.isNull());
}

TEST_F(PLAppCellTest, ACachedIconShowsAtOnceAndLoadsNothing) {
    install({kA});
    IconProvider::shared().icon(kA);
    // The base is read after the icon was loaded, so the difference counts just what the new tile
    // starts.
    const int before = dispatch->pendingGlobalWork();
    auto tile = cell(kA);
    // There is no settle() before this check: the icon has to be there as soon as the tile is
    // made.
    EXPECT_TRUE(tile->iconTile()->icon());
    EXPECT_EQ(dispatch->pendingGlobalWork() - before, 1) << "only the installed check";
}

TEST_F(PLAppCellTest, NotEditableTilesOfferNoEditingAndTakeNoReorder) {
    install({kA, kB});
    auto tile = cell(kA, true, false);
    settle();
    EXPECT_FALSE(drop(tile.get(), {*ReorderPayload::url(kB)}));
    for (const AppCellModel::MenuEntry& entry : tile->contextMenuItems()) {
        EXPECT_NE(entry.action, AppCellModel::MenuEntry::Action::remove);
        EXPECT_NE(entry.action, AppCellModel::MenuEntry::Action::moveTo);
    }
    // A refused drop must leave the stored order as it was, too.
    EXPECT_EQ(storedIds(work.id), (QStringList{kA, kB}));
}

}  // namespace
}  // namespace pellora
